// Inline math for the voice loops, written so that the compiler can vectorize it. Standard library only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace synth
{

constexpr double twoPi = 6.283185307179586;

/** The sine of an angle in radians, within 2e-7 of the exact value for |angle| below 2e5 (a voice's oscillator
    stays far below). No library call and no branch, so a loop over an array of angles vectorizes. */
inline float sineOfAngle (float angle) noexcept
{
    // Adding and taking away 1.5 * 2^23 rounds a float to the nearest integer without a library call.
    constexpr float roundingBias = 12582912.0f;
    const float halfTurns = (angle * 0.318309873f + roundingBias) - roundingBias;

    // angle - halfTurns * pi, with pi split into parts of 8 bits each, so that every product below is exact for
    // up to 2^16 half turns and each subtraction loses almost nothing.
    float r = angle - halfTurns * 3.140625f;
    r = r - halfTurns * 9.65118408203125e-4f;
    r = r - halfTurns * 2.5331974029541016e-6f;
    r = r - halfTurns * 1.984187258941006e-9f; // -pi/2 .. pi/2

    // sin (r) / r as a polynomial in r^2, fitted on 0 .. (pi/2)^2 (error below 5e-9 before float rounding).
    const float t = r * r;
    float p = 2.6051076e-6f;
    p = p * t - 1.9809017e-4f;
    p = p * t + 8.3330502e-3f;
    p = p * t - 1.6666658e-1f;
    p = p * t + 9.9999999e-1f;

    // sin (r + n pi) = (-1)^n sin (r); n - 2 round (n / 2) is 0 for even n and +-1 for odd n.
    const float odd = std::abs (halfTurns - 2.0f * ((halfTurns * 0.5f + roundingBias) - roundingBias));
    return (r * p) * (1.0f - 2.0f * odd);
}

/** The hyperbolic tangent, within 2e-7 of the exact value (a value that is not a number gives 1 or -1). No library
    call and no branch, so a loop over an array vectorizes. */
inline float tanhOf (float x) noexcept
{
    // The clamp and the choice below are made with masks on the bits: a choice between floats here would make the
    // compiler branch, and the loop would not vectorize. Non-negative floats order like their bit patterns.
    uint32_t xBits;
    std::memcpy (&xBits, &x, sizeof (xBits));
    constexpr uint32_t tenBits = 0x41200000u; // 10.0f, from where the tangent rounds to 1
    uint32_t aBits = xBits & 0x7fffffffu;
    const uint32_t beyondTen = 0u - static_cast<uint32_t> (aBits > tenBits);
    aBits = (aBits & ~beyondTen) | (tenBits & beyondTen);
    float a;
    std::memcpy (&a, &aBits, sizeof (a));

    // Near 0: tanh (a) / a as a polynomial in a^2, fitted on 0 .. 0.625^2.
    const float t = a * a;
    float p = -5.65713518e-3f;
    p = p * t + 2.05881915e-2f;
    p = p * t - 5.37201077e-2f;
    p = p * t + 1.33311141e-1f;
    p = p * t - 3.33332599e-1f;
    p = p * t + 9.99999996e-1f;
    const float nearZero = a * p;

    // Elsewhere: 1 - 2 / (e^(2a) + 1), with e^(2a) = 2^k e^f and |f| at most ln (2) / 2.
    constexpr float roundingBias = 12582912.0f; // 1.5 * 2^23
    const float y = 2.0f * a;
    const float k = (y * 1.44269504f + roundingBias) - roundingBias;
    const float f = (y - k * 0.693145752f) - k * 1.42860682e-6f;
    float e = 1.39411084e-3f;
    e = e * f + 8.3751264e-3f;
    e = e * f + 4.16663529e-2f;
    e = e * f + 1.66664155e-1f;
    e = e * f + 5.00000005e-1f;
    e = e * f + 1.00000004f;
    e = e * f + 1.0f;
    const auto scaleBits = static_cast<uint32_t> (static_cast<int32_t> (k) + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    const float farFromZero = 1.0f - 2.0f / (e * scale + 1.0f);

    uint32_t nearBits, farBits;
    std::memcpy (&nearBits, &nearZero, sizeof (nearBits));
    std::memcpy (&farBits, &farFromZero, sizeof (farBits));
    constexpr uint32_t nearLimitBits = 0x3f200000u; // 0.625f
    const uint32_t nearMask = 0u - static_cast<uint32_t> (aBits < nearLimitBits);
    const uint32_t resultBits = (nearBits & nearMask) | (farBits & ~nearMask) | (xBits & 0x80000000u);
    float result;
    std::memcpy (&result, &resultBits, sizeof (result));
    return result;
}

} // namespace synth
