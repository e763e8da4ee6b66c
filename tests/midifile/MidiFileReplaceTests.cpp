// A MIDI file is written whole or not at all: a disk that fills, a process that puts links, pipes or files of
// its own at the names the writer uses, and a destination that is a link never cost the user a file.

#include "FileWriteFaults.h"
#include "MidiFileTestHelpers.h"
#include "MidiFileWriter.h"
#include "TemporaryFolder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/mount.h>

namespace
{
// The writer's error texts, compared verbatim, tell a failed open from a failed write.
const std::string openFailed = "Could not open the destination file.";
const std::string writeFailed = "The MIDI file could not be written completely.";
// Content that no built MIDI file has, so an untouched earlier file can be told from a replaced
// one.
const std::vector<uint8_t> previousBytes = bytesOf ("the user's earlier take");

class MidiFileReplace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (scratch.path.empty()) << "no temporary folder";
        songs = scratch.path / "songs";
        ASSERT_TRUE (std::filesystem::create_directory (songs));
        // Lies outside the songs folder; links are planted pointing here, and every case checks it
        // still reads "keep me".
        victim = scratch.path / "secret.txt";
        writeFileBytes (victim, bytesOf ("keep me"));
    }

    std::filesystem::path destination() const { return songs / "groove.mid"; }

    bool write (const Pattern& pattern, std::string& error)
    {
        // Cleared first, so that a message left from an earlier call in the same loop cannot
        // satisfy a check.
        error.clear();
        return writePatternMidiFile (widen (destination()), pattern, 120, &error);
    }

    std::vector<uint8_t> bytesFor (const Pattern& pattern) const
    {
        // The expected content, built directly at the same tempo of 120 that write uses.
        return buildMidiFile (pattern.events, pattern.bars, 120, pattern.name);
    }

    TemporaryFolder scratch{"replace"};
    std::filesystem::path songs, victim;
};
} // namespace

//==============================================================================
TEST_F (MidiFileReplace, DiskThatFillsLeavesTheDestinationAsItWasAndNoUnfinishedFile)
{
    // The long pattern makes the file large enough that the fill points below fall between
    // separate writes.
    const auto pattern = longPattern();
    const size_t size = bytesFor (pattern).size();

    // Each point gives the number of bytes the disk takes before it is full; size - 1 lets
    // everything but the last byte in.
    const struct
    {
        const char* where;
        size_t room;
    } fillPoints[] = {
        {"before the first byte", 0},
        {"inside the header", 5},
        {"in the middle", size / 2},
        {"at the last byte", size - 1},
    };

    // Every fill point is tried twice: once over an existing file and once at a free name.
    for (const bool existed : {true, false})
        for (const auto& point : fillPoints)
        {
            std::filesystem::remove (destination());

            if (existed)
                writeFileBytes (destination(), previousBytes);

            std::string error;
            bool written = true;
            {
                // Scoped to this block, so the disk object is gone before the result is read back.
                DiskWithRoomFor disk (point.room);
                written = write (pattern, error);
            }

            const std::string what = std::string (point.where) + (existed ? ", over a file" : ", as a new file");
            EXPECT_FALSE (written) << what;
            EXPECT_EQ (error, writeFailed) << what;

            if (existed)
            {
                EXPECT_EQ (readFileBytes (destination()), previousBytes) << what;
            }
            else
            {
                // kindAt gives '-' where nothing stands, set against 'f' for a file below.
                EXPECT_EQ (kindAt (destination()), '-') << what;
            }

            // Only the earlier file, or nothing, may remain; any other name is an unfinished file
            // left behind.
            EXPECT_EQ (namesIn (songs).size(), existed ? 1u : 0u) << what << ": an unfinished file is left";
        }

    // With the room it needs, the same write goes through.
    std::string error;
    // With room for exactly the file's size the write succeeds, so the failures above came from
    // the lack of room alone.
    DiskWithRoomFor disk (size);
    ASSERT_TRUE (write (pattern, error)) << error;
    EXPECT_EQ (readFileBytes (destination()), bytesFor (pattern));
}

TEST_F (MidiFileReplace, RealFilesystemThatFillsLeavesTheDestinationAsItWas)
{
    // A small memory filesystem of its own; mounting one takes the superuser (as on CI), so elsewhere this case
    // rests on the injected failures above.
    const auto mountPoint = scratch.path / "small disk";
    ASSERT_TRUE (std::filesystem::create_directory (mountPoint));

    // A 64 KiB tmpfs, readable only by its owner, mounted at the folder made above.
    if (::mount ("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small filesystem here (" << std::strerror (errno) << ")";

    // Detaches the mount on every way out of the test, including an assertion's early return.
    // MNT_DETACH lets the unmount go ahead even while something still holds the mount.
    struct Unmount
    {
        std::filesystem::path at;
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const auto target = mountPoint / "groove.mid";
    writeFileBytes (target, previousBytes);

    // Fill what is left with a file of the user's own.
    {
        // 64 blocks of 4096 bytes make 256 KiB, far more than the 64 KiB disk, so the loop stops
        // once the stream fails or all blocks are written.
        const std::vector<uint8_t> block (4096, 0xAA);
        std::ofstream filler (mountPoint / "filler", std::ios::binary);

        for (int i = 0; i < 64 && filler.good(); ++i)
            filler.write (reinterpret_cast<const char*> (block.data()), static_cast<std::streamsize> (block.size()));
    }

    std::string error;
    // The long pattern's file cannot fit in what the filler leaves.
    EXPECT_FALSE (writePatternMidiFile (widen (target), longPattern(), 120, &error));
    EXPECT_EQ (error, writeFailed);
    EXPECT_EQ (readFileBytes (target), previousBytes);
    // namesIn sorts, so exactly the filler and the original file remain.
    EXPECT_EQ (namesIn (mountPoint), (std::vector<std::string>{"filler", "groove.mid"}));
}

//==============================================================================
struct RaceCase
{
    bool existed;     // a file stood at the destination when the write began
    bool atTemporary; // the planted thing takes the unfinished file's name, else the destination's
    Planted planted;
};

TEST_F (MidiFileReplace, ThingsPlantedAtItsNamesAreNeitherWrittenThroughNorMoved)
{
    std::vector<RaceCase> cases;

    // 2 × 2 × 3 gives 12 cases: with or without an earlier file, at either name, and each kind of
    // planted thing.
    for (const bool existed : {true, false})
        for (const bool atTemporary : {true, false})
            for (const auto planted : {Planted::linkToVictim, Planted::pipe, Planted::foreignFile})
                cases.push_back ({existed, atTemporary, planted});

    for (const auto& c : cases)
    {
        std::filesystem::remove (destination());
        std::filesystem::remove (songs / "planted");

        if (c.existed)
            writeFileBytes (destination(), previousBytes);

        std::string temporaryName;
        ScopedFileWriteSeams race;
        // The hook receives the folder handle, the unfinished file's name and the final name. It
        // keeps the unfinished name and plants the thing at whichever name the case picks.
        race.seams().beforeRename = [&] (int folder, const std::string& temporary, const std::string& finalName)
        {
            temporaryName = temporary;
            plant (folder, c.atTemporary ? temporary : finalName, c.planted, victim);
        };

        std::string error;
        const bool written = write (onePattern(), error);
        // temporaryName is only known after the hook has run inside write, so the planted path is
        // worked out here.
        const auto plantedAt = c.atTemporary ? songs / temporaryName : destination();
        const std::string what = std::string (describe (c.planted)) +
                                 (c.atTemporary ? " at the unfinished file's name" : " at the destination") +
                                 (c.existed ? ", over a file" : ", as a new file");

        // Holds in all 12 cases: no link is ever followed to write the victim.
        EXPECT_EQ (readFileBytes (victim), bytesOf ("keep me")) << what << ": written through a link";

        if (c.atTemporary)
        {
            // Whatever took the name is not moved over the destination.
            EXPECT_FALSE (written) << what;
            EXPECT_EQ (error, writeFailed) << what;
            EXPECT_EQ (kindAt (plantedAt), kindOf (c.planted)) << what;
            EXPECT_EQ (kindAt (destination()), c.existed ? 'f' : '-') << what;

            if (c.existed)
            {
                EXPECT_EQ (readFileBytes (destination()), previousBytes) << what;
            }
        }
        else if (c.existed)
        {
            // The user agreed to replace what stands there: it is replaced, not written into.
            EXPECT_TRUE (written) << what << ": " << error;
            EXPECT_EQ (kindAt (destination()), 'f') << what;
            EXPECT_EQ (readFileBytes (destination()), bytesFor (onePattern())) << what;
        }
        else
        {
            // Nobody agreed to replace anything: what appeared meanwhile stays.
            EXPECT_FALSE (written) << what;
            // With no earlier file, the writer's refusal to take a name that is now in use shows
            // up as the open error.
            EXPECT_EQ (error, openFailed) << what;
            EXPECT_EQ (kindAt (destination()), kindOf (c.planted)) << what;
        }

        // Nothing of the writer's own is left: only the destination and what was planted.
        for (const auto& name : namesIn (songs))
            EXPECT_TRUE (name == "groove.mid" || songs / name == plantedAt) << what << ": left " << name;

        // A thing planted at the unfinished name would otherwise stay into the next case; one at
        // the destination is removed at the top of the loop.
        if (c.atTemporary)
            std::filesystem::remove (plantedAt);
    }
}

// Makes the no-replace rename fail with EINVAL, as it does on a filesystem that does not support
// that rename.
TEST_F (MidiFileReplace, FilesystemWithoutTheNoReplaceRenameStillNeverReplacesWhatAppeared)
{
    for (const bool appears : {false, true})
    {
        std::filesystem::remove (destination());

        ScopedFileWriteSeams filesystem;
        filesystem.seams().renameWithoutReplacing = [] (int, const char*, int, const char*)
        {
            errno = EINVAL;
            return -1;
        };

        // Only the second pass plants a foreign file at the final name before the rename.
        if (appears)
            filesystem.seams().beforeRename = [&] (int folder, const std::string&, const std::string& finalName)
            { plant (folder, finalName, Planted::foreignFile, victim); };

        std::string error;
        const bool written = write (onePattern(), error);

        if (appears)
        {
            EXPECT_FALSE (written);
            EXPECT_EQ (error, openFailed);
            // The planted file keeps its own content.
            EXPECT_EQ (readFileBytes (destination()), bytesOf ("planted"));
        }
        else
        {
            EXPECT_TRUE (written) << error;
            EXPECT_EQ (readFileBytes (destination()), bytesFor (onePattern()));
        }

        EXPECT_EQ (namesIn (songs), std::vector<std::string>{"groove.mid"}) << (appears ? "appeared" : "free");
    }
}

//==============================================================================
TEST_F (MidiFileReplace, LinkAtTheDestinationIsReplacedAndItsTargetKept)
{
    // The destination is a symbolic link to the victim outside the folder.
    ASSERT_EQ (::symlink (victim.c_str(), destination().c_str()), 0);

    std::string error;
    ASSERT_TRUE (write (onePattern(), error)) << error;

    // A plain file now stands where the link was, and the victim still has its old content.
    EXPECT_EQ (kindAt (destination()), 'f');
    EXPECT_EQ (readFileBytes (destination()), bytesFor (onePattern()));
    EXPECT_EQ (readFileBytes (victim), bytesOf ("keep me"));
}

TEST_F (MidiFileReplace, PipeAtTheDestinationIsLeftAloneWithoutBeingOpened)
{
    // Opening a pipe for writing blocks while it has no reader, so a writer that opened it would
    // hang here.
    ASSERT_EQ (::mkfifo (destination().c_str(), 0644), 0);

    std::string error;
    EXPECT_FALSE (write (onePattern(), error));
    EXPECT_EQ (error, openFailed);
    EXPECT_EQ (kindAt (destination()), 'p');
    EXPECT_EQ (namesIn (songs), std::vector<std::string>{"groove.mid"});
}

TEST_F (MidiFileReplace, ReplacedFileKeepsItsPermissionsAndANewOneGetsTheUsual)
{
    // With umask 022, a new file gets 0666 & ~022 = 0644, as checked below.
    const auto previousMask = ::umask (022);

    writeFileBytes (destination(), previousBytes);
    ASSERT_EQ (::chmod (destination().c_str(), 0640), 0);

    std::string error;
    ASSERT_TRUE (write (onePattern(), error)) << error;
    EXPECT_EQ (permissionsOf (destination()), (mode_t)0640);

    std::filesystem::remove (destination());
    ASSERT_TRUE (write (onePattern(), error)) << error;
    EXPECT_EQ (permissionsOf (destination()), (mode_t)0644);

    ::umask (previousMask);
}

TEST_F (MidiFileReplace, ReadOnlyFileIsNotReplaced)
{
    // The superuser may write a 0444 file anyway, so the case only means something for an ordinary
    // account.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file, so a read-only file means nothing to it";

    writeFileBytes (destination(), previousBytes);
    ASSERT_EQ (::chmod (destination().c_str(), 0444), 0);

    std::string error;
    EXPECT_FALSE (write (onePattern(), error));
    EXPECT_EQ (error, openFailed);
    EXPECT_EQ (readFileBytes (destination()), previousBytes);
    EXPECT_EQ (namesIn (songs), std::vector<std::string>{"groove.mid"});
}

TEST_F (MidiFileReplace, UnfinishedFilesGetNamesNoOneCanForetell)
{
    // The unfinished names of two successive saves to the same destination.
    std::vector<std::string> seen;
    ScopedFileWriteSeams watch;
    watch.seams().beforeRename = [&] (int, const std::string& temporary, const std::string&)
    { seen.push_back (temporary); };

    std::string error;
    ASSERT_TRUE (write (onePattern(), error));
    ASSERT_TRUE (write (onePattern(), error));

    ASSERT_EQ (seen.size(), 2u);
    // Two saves to one destination used different unfinished names.
    EXPECT_NE (seen[0], seen[1]);

    // No unfinished name contains the destination's name.
    for (const auto& name : seen)
        EXPECT_EQ (name.find ("groove"), std::string::npos) << name << " follows from the destination's name";
}
