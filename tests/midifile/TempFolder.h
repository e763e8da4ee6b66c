/*
 * Test helpers for files: a temporary folder that deletes itself, byte-wise widening of a path,
 * and binary reads and writes of whole files.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

/** A fresh folder under the system's temporary directory, removed with everything in it afterwards. */
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pulsewright-midifile-XXXXXX").string();

        /* mkdtemp replaces the Xs in place and creates the folder. On failure path stays empty,
           which callers can check. */
        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~TempFolder()
    {
        std::error_code ignored;

        /* The error_code overload keeps remove_all from throwing inside a destructor. */
        if (!path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    std::filesystem::path path;
};

/** The wide form of a path made of ASCII characters (the temporary folders are). */
inline std::wstring widen (const std::filesystem::path& path)
{
    const auto narrow = path.string();
    std::wstring wide;

    for (const char c : narrow)
        wide += static_cast<wchar_t> (static_cast<unsigned char> (c));

    return wide;
}

inline std::vector<uint8_t> readFileBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    /* Reads to the end of the file; a file that cannot be opened yields an empty vector. */
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes (const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    /* trunc discards any longer earlier content. */
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}
