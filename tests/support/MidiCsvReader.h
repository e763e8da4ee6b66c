#pragma once

// MIDI files read back by midicsv, a reader that shares no code with the writer. The including target defines
// PULSEWRIGHT_MIDICSV as the path of the midicsv program.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

/** One line of midicsv's output: track, tick, record type and the remaining fields, leading blanks removed. */
struct MidiCsvRecord
{
    int track;
    uint32_t tick;
    std::string type;
    std::vector<std::string> values;
};

/** Runs midicsv with a fixed argument list (no shell), writing its CSV to csvFile, and returns its records. */
inline std::vector<MidiCsvRecord> readWithMidicsv (const std::filesystem::path& midiFile,
                                                   const std::filesystem::path& csvFile)
{
    std::string program = PULSEWRIGHT_MIDICSV;
    std::string input = midiFile.string(), output = csvFile.string();
    char* argv[] = {program.data(), input.data(), output.data(), nullptr};

    pid_t pid = 0;
    EXPECT_EQ (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    EXPECT_EQ (waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "midicsv rejected " << input;

    std::vector<MidiCsvRecord> records;
    std::ifstream in (csvFile);
    std::string line;

    while (std::getline (in, line))
    {
        std::vector<std::string> fields;
        std::stringstream stream (line);
        std::string field;

        while (std::getline (stream, field, ','))
            fields.push_back (field.substr (field.find_first_not_of (' ')));

        if (fields.size() < 3)
            continue;

        records.push_back ({std::stoi (fields[0]), uint32_t (std::stoul (fields[1])), fields[2],
                            std::vector<std::string> (fields.begin() + 3, fields.end())});
    }

    return records;
}
