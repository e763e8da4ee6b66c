#pragma once

#include "GrooveTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/** A built file cut into its three chunk bodies; fails the test when the chunk framing is wrong. */
struct MidiFileChunks
{
    std::vector<uint8_t> header, conductor, drums;
};

inline uint32_t readBigEndian32 (const std::vector<uint8_t>& bytes, size_t offset)
{
    return (uint32_t (bytes[offset]) << 24) | (uint32_t (bytes[offset + 1]) << 16) |
           (uint32_t (bytes[offset + 2]) << 8) | uint32_t (bytes[offset + 3]);
}

inline void splitChunks (const std::vector<uint8_t>& file, MidiFileChunks& chunks)
{
    std::vector<uint8_t>* targets[] = {&chunks.header, &chunks.conductor, &chunks.drums};
    const char* ids[] = {"MThd", "MTrk", "MTrk"};
    size_t offset = 0;

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_LE (offset + 8, file.size());
        ASSERT_EQ (std::string (file.begin() + long (offset), file.begin() + long (offset) + 4), ids[i]);
        const uint32_t length = readBigEndian32 (file, offset + 4);
        ASSERT_LE (offset + 8 + length, file.size());
        targets[i]->assign (file.begin() + long (offset) + 8, file.begin() + long (offset + 8 + length));
        offset += 8 + length;
    }

    ASSERT_EQ (offset, file.size()) << "bytes after the last chunk";
}

inline std::vector<uint8_t> bytesOf (const std::string& text)
{
    return std::vector<uint8_t> (text.begin(), text.end());
}

inline std::vector<uint8_t> concat (std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> result;

    for (const auto& part : parts)
        result.insert (result.end(), part.begin(), part.end());

    return result;
}

inline NoteEvent hit (double startBeat, double lengthBeats, int32_t note = 36, int32_t velocity = 100)
{
    return NoteEvent{startBeat, lengthBeats, note, velocity, laneKick};
}

inline Pattern onePattern()
{
    Pattern pattern;
    pattern.name = "Boom Bap Verse";
    pattern.bars = 1;
    pattern.events = {hit (0.0, 0.11, 36, 100), hit (1.0, 0.11, 38, 110), hit (0.5, 0.11, 42, 70)};
    return pattern;
}

/** A pattern whose file is far larger than a stream buffer, so that it leaves in more than one piece. */
inline Pattern longPattern()
{
    Pattern pattern;
    pattern.name = "Long";
    pattern.bars = 192;

    for (int i = 0; i < 192 * 16; ++i)
        pattern.events.push_back (hit (i * 0.25, 0.1, 36 + i % 12, 20 + i % 100));

    return pattern;
}

/** The wide form of a path made of ASCII characters (the temporary folders are). */
inline std::wstring widen (const std::filesystem::path& path)
{
    const auto narrow = path.string();
    std::wstring wide;

    for (const char c : narrow)
        wide += static_cast<wchar_t> (static_cast<unsigned char> (c));

    return wide;
}

/** The bytes of a plain file; nothing for anything else, so that a pipe left where a file was expected fails the
    test instead of stopping it. */
inline std::vector<uint8_t> readFileBytes (const std::filesystem::path& path)
{
    std::error_code ignored;

    if (!std::filesystem::is_regular_file (path, ignored))
        return {};

    std::ifstream in (path, std::ios::binary);
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes (const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

/** The names in a folder, sorted. */
inline std::vector<std::string> namesIn (const std::filesystem::path& folder)
{
    std::vector<std::string> names;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());

    std::sort (names.begin(), names.end());
    return names;
}

/** The permission bits of what stands at path, without following a link. */
inline mode_t permissionsOf (const std::filesystem::path& path)
{
    struct stat info = {};
    EXPECT_EQ (::lstat (path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

/** How a child process ended: its exit code, or the signal that ended it. */
struct ChildEnd
{
    int exitCode = -1;
    int signal = 0;
};

/** Runs body in a child process of its own, for what the test program must not risk itself (a signal that ends it,
    a lower file-size limit, another user's identity); body's result is the child's exit code. */
inline ChildEnd runInChild (const std::function<int()>& body)
{
    const pid_t child = ::fork();

    if (child == 0)
        ::_exit (body());

    ChildEnd end;
    int status = 0;

    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return end;

    if (WIFEXITED (status))
        end.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        end.signal = WTERMSIG (status);

    return end;
}
