/*
 * Checks the pattern and song MIDI writers against the bytes buildMidiFile produces, and checks
 * what they leave on disk when a write cannot open or cannot finish. Each test works inside a
 * fresh temporary folder made by the fixture. Several tests count that folder's entries to prove
 * that no stray or partial file remains. A failure must set the error text to one of two fixed
 * messages, one for opening and one for an incomplete write, while a success leaves the text as it
 * was. Running out of room is produced by lowering the process's file-size limit, either around
 * the call or, in a child process, from inside the write hook.
 */
#include "MidiFileTestHelpers.h"
#include "MidiFileWriter.h"
#include "TemporaryFolder.h"

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>

namespace
{
// These are the two messages a failing write must store, compared exactly. The untouched marker
// shows that a successful write did not change the text.
const std::string openFailed = "Could not open the destination file.";
const std::string writeFailed = "The MIDI file could not be written completely.";
const std::string untouched = "left alone";

/** Runs a write twice, with an error text and with no error pointer, and checks both give the same result. */
bool writeBothWays (const std::wstring& path, const Pattern& pattern, std::string& error)
{
    // The text is preset so that a failing call must overwrite it; callers then compare it against
    // the expected message.
    error = untouched;
    const bool withText = writePatternMidiFile (path, pattern, 120, &error);
    // The same write again with no error pointer must give the same outcome as the call with one.
    const bool withoutText = writePatternMidiFile (path, pattern, 120, nullptr);
    EXPECT_EQ (withText, withoutText) << "a null error pointer changed the result";
    return withText;
}

// Gives each test its own folder. SetUp stops the test before any write if the folder could not be
// made.
class MidiFileWrite : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE (folder.path.empty()) << "no temporary folder"; }

    TemporaryFolder folder{"midifile"};
};
} // namespace

TEST_F (MidiFileWrite, PatternFileHoldsTheBuiltBytesAndErrorTextIsLeftAlone)
{
    const auto pattern = onePattern();
    const auto path = folder.path / "Pulsewright Pattern.mid";

    std::string error = untouched;
    // At 90 bpm the file must equal buildMidiFile for the same events, bars, tempo and name, byte
    // for byte.
    ASSERT_TRUE (writePatternMidiFile (widen (path), pattern, 90, &error));
    EXPECT_EQ (error, untouched);
    EXPECT_EQ (readFileBytes (path), buildMidiFile (pattern.events, pattern.bars, 90, pattern.name));

    // A second write to the same path, with a null error pointer, must replace the first file.
    ASSERT_TRUE (writePatternMidiFile (widen (path), longPattern(), 90, nullptr));
    EXPECT_EQ (readFileBytes (path), buildMidiFile (longPattern().events, 192, 90, "Long"));
}

TEST_F (MidiFileWrite, WritingOverAnExistingFileReplacesAllOfIt)
{
    const auto path = folder.path / "existing.mid";
    // The 100000 bytes of 0x55 are far more than the new file. Any leftover tail from a write that
    // did not truncate would make the comparison below fail.
    writeFileBytes (path, std::vector<uint8_t> (100000, 0x55));

    ASSERT_TRUE (writePatternMidiFile (widen (path), onePattern(), 120, nullptr));
    EXPECT_EQ (readFileBytes (path), buildMidiFile (onePattern().events, 1, 120, onePattern().name));
}

TEST_F (MidiFileWrite, NonAsciiFileNameIsWrittenUnderItsUtf8Name)
{
    const std::wstring name = L"Groove \u00E9\u00DF \u266B \U0001F941.mid";
    // The expected name on disk, given as the UTF-8 bytes of the wide name above.
    const std::string utf8Name = "Groove \xC3\xA9\xC3\x9F \xE2\x99\xAB \xF0\x9F\xA5\x81.mid";

    std::string error = untouched;
    ASSERT_TRUE (writePatternMidiFile (widen (folder.path) + L"/" + name, onePattern(), 120, &error)) << error;

    const auto expectedPath = folder.path / utf8Name;
    ASSERT_TRUE (std::filesystem::is_regular_file (expectedPath));
    EXPECT_EQ (readFileBytes (expectedPath), buildMidiFile (onePattern().events, 1, 120, onePattern().name));
    // Exactly one entry in the folder, so the file was not also, or instead, stored under another
    // encoding of the name.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path), {}), 1);
}

TEST_F (MidiFileWrite, DestinationThatCannotBeOpenedFailsAndWritesNothing)
{
    // An existing empty folder, used below as a destination that is a directory.
    std::filesystem::create_directory (folder.path / "a folder");

    const struct
    {
        const char* what;
        std::wstring path;
    } cases[] = {
        {"a file in a missing folder", widen (folder.path / "missing" / "song.mid")},
        {"a folder", widen (folder.path / "a folder")},
        {"a name cut short by a null character", widen (folder.path / "cut.mid") + std::wstring (1, L'\0') + L"x"},
        {"a value that is no character", widen (folder.path) + L"/bad" + std::wstring (1, wchar_t (0xD800))},
    };

    // Each destination must fail at open with openFailed, with and without an error pointer. The
    // embedded null case checks that the name is not silently shortened to cut.mid, and 0xD800 is
    // a lone UTF-16 surrogate value with no UTF-8 form.
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (writeBothWays (c.path, onePattern(), error)) << c.what;
        EXPECT_EQ (error, openFailed) << c.what;
    }

    // Nothing appeared: no missing folder made, nothing inside the folder, no shortened name.
    EXPECT_FALSE (std::filesystem::exists (folder.path / "missing"));
    EXPECT_TRUE (std::filesystem::is_empty (folder.path / "a folder"));
    // Only the folder made above may remain, so neither cut.mid nor any other file was created.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path), {}), 1);
}

TEST_F (MidiFileWrite, DeviceAtTheDestinationIsNeitherWrittenNorReplaced)
{
    // /dev/full is a Linux character device on which writes fail for lack of space. The writer is
    // expected to refuse it at open rather than write to it or replace it.
    if (!std::filesystem::exists ("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";

    std::string error;
    EXPECT_FALSE (writeBothWays (L"/dev/full", longPattern(), error));
    EXPECT_EQ (error, openFailed);
    EXPECT_TRUE (std::filesystem::is_character_file ("/dev/full")) << "the device must never be removed";
}

/** After a write that failed: the file that stood at path (previous, or none) is there as it was, and nothing else
    is left in its folder. */
void expectLeftAsItWas (const std::filesystem::path& folder, const std::filesystem::path& path,
                        const std::vector<uint8_t>* previous, const std::string& what)
{
    if (previous != nullptr)
    {
        EXPECT_EQ (readFileBytes (path), *previous) << what << ": the file it replaces is damaged";
    }
    else
    {
        EXPECT_FALSE (std::filesystem::exists (path)) << what << ": a partial file is left";
    }

    // With a previous file the folder holds just that file, and otherwise it is empty. A temporary
    // or partial file left next to the destination therefore fails the check.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder), {}), previous != nullptr ? 1 : 0)
        << what << ": the unfinished file is left beside it";
}

/** Limits the size of files this process may write, so that a write to an ordinary file runs out of room. */
class FileSizeLimit
{
public:
    // Ignores SIGXFSZ first, so going past the limit makes writes fail with an error instead of
    // ending the process. Then only the soft limit is lowered. active stays false when setrlimit
    // refuses, for example for a value above the hard limit.
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        // Puts back the saved limit and the saved signal handling, so later writes in the process
        // are not capped.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    // Set only by the constructor; the test asserts it before relying on the cap.
    bool active = false;

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (MidiFileWrite, WriteCutShortByTheFileSizeLimitLeavesTheDestinationAsItWas)
{
    const auto path = folder.path / "cut short.mid";
    const std::vector<uint8_t> previous (10, 0x55);

    // Four runs: each pattern is written over a ten-byte file and as a new file. The destination
    // is removed first so that runs do not affect each other.
    for (const bool existed : {true, false})
        for (const auto& pattern : {onePattern(), longPattern()})
        {
            std::filesystem::remove (path);

            if (existed)
                writeFileBytes (path, previous);

            const auto fileSize = buildMidiFile (pattern.events, pattern.bars, 120, pattern.name).size();

            std::string error = untouched;
            bool written = true;
            {
                // A cap of half the built file size cuts the write off partway. The scope lifts
                // the cap before the checks and before the next run writes its previous file.
                FileSizeLimit limit (fileSize / 2);
                ASSERT_TRUE (limit.active);
                written = writePatternMidiFile (widen (path), pattern, 120, &error);
            }

            const auto what = pattern.name + (existed ? " over a file" : " as a new file");
            EXPECT_FALSE (written) << what;
            // A write cut short must report writeFailed, not openFailed.
            EXPECT_EQ (error, writeFailed) << what;

            expectLeftAsItWas (folder.path, path, existed ? &previous : nullptr, what);
        }
}

TEST_F (MidiFileWrite, FileSizeLimitFailsTheWriteWithoutASignalEvenWhenLoweredDuringIt)
{
    // The signal keeps its usual effect here, ending the process, as in a host that never set it; so the write runs
    // in a child process, whose end tells whether it was sent.
    const auto path = folder.path / "cut short.mid";
    const auto pattern = longPattern();
    const auto fileSize = buildMidiFile (pattern.events, pattern.bars, 120, pattern.name).size();
    const std::vector<uint8_t> previous (10, 0x55);

    // These are the child's exit codes. Each check runs only if the earlier ones passed, so a code
    // names the first thing that went wrong, and 0 means the write failed cleanly.
    enum ChildResult
    {
        failedAsIncomplete = 0,
        wroteAnyway,
        otherError,
        maskChanged,
        signalLeftPending
    };

    for (const bool existed : {true, false})
        for (const bool lowerDuringWrite : {false, true})
        {
            std::filesystem::remove (path);

            if (existed)
                writeFileBytes (path, previous);

            const auto end = runInChild (
                [&]
                {
                    // The default action makes SIGXFSZ end the child, which the parent sees as a
                    // nonzero signal.
                    std::signal (SIGXFSZ, SIG_DFL);
                    rlimit limit = {};
                    getrlimit (RLIMIT_FSIZE, &limit);
                    limit.rlim_cur = fileSize / 2;

                    // Another thread of the host may lower the limit after the writer looked at it.
                    FileWriteSeams& seams = fileWriteSeams();
                    // With lowerDuringWrite, the cap is set inside the write hook just before each
                    // write, so it takes effect only after the writer has started. Otherwise the
                    // cap is set up front, and a failure to set it ends the child with otherError.
                    if (lowerDuringWrite)
                        seams.write = [&] (int fd, const void* data, size_t size)
                        {
                            setrlimit (RLIMIT_FSIZE, &limit);
                            return ::write (fd, data, size);
                        };
                    else if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
                        return int (otherError);

                    // The blocked mask is read before and after the write, and the pending set
                    // after it. A writer that blocks SIGXFSZ must therefore restore the mask and
                    // must not leave the signal queued.
                    sigset_t before = {}, after = {}, pending = {};
                    pthread_sigmask (SIG_BLOCK, nullptr, &before);
                    std::string error;
                    const bool written = writePatternMidiFile (widen (path), pattern, 120, &error);
                    pthread_sigmask (SIG_BLOCK, nullptr, &after);
                    sigpending (&pending);

                    if (written)
                        return int (wroteAnyway);
                    if (error != writeFailed)
                        return int (otherError);
                    if (sigismember (&after, SIGXFSZ) != sigismember (&before, SIGXFSZ))
                        return int (maskChanged);
                    if (sigismember (&pending, SIGXFSZ))
                        return int (signalLeftPending);
                    return int (failedAsIncomplete);
                });

            const std::string what = std::string (existed ? "over a file" : "as a new file") +
                                     (lowerDuringWrite ? ", limit lowered during the write" : ", limit set before");
            // A nonzero signal means the child was ended by a signal rather than returning a code.
            EXPECT_EQ (end.signal, 0) << what << ": the write raised a signal that ends the process";
            EXPECT_EQ (end.exitCode, failedAsIncomplete) << what;

            // The destination is checked in the parent after the child has ended.
            expectLeftAsItWas (folder.path, path, existed ? &previous : nullptr, what);
        }
}

TEST_F (MidiFileWrite, SongFileLaysEverySectionAtItsStartBar)
{
    Song song;
    song.name = "House 3 Bar Club Song";
    song.totalBars = 3;

    SongSection intro{"Intro", 0, {}};
    intro.pattern.name = "Intro";
    intro.pattern.bars = 1;
    intro.pattern.events = {hit (0.0, 0.25, 36, 100), hit (1.5, 0.25, 42, 60)};

    // This section starts at bar 1, so its beats shift by four: 0.5 becomes 4.5 and 7.5 becomes
    // 11.5, as in the timeline below.
    SongSection drop{"Drop", 1, {}};
    drop.pattern.name = "Drop";
    drop.pattern.bars = 2;
    drop.pattern.events = {hit (0.5, 0.25, 38, 120), hit (7.5, 1.0, 36, 90)};

    song.sections = {intro, drop};

    const auto path = folder.path / "Pulsewright Song.mid";
    std::string error = untouched;
    ASSERT_TRUE (writeSongMidiFile (widen (path), song, 128, &error));
    EXPECT_EQ (error, untouched);

    const std::vector<NoteEvent> timeline = {hit (0.0, 0.25, 36, 100), hit (1.5, 0.25, 42, 60),
                                             hit (4.5, 0.25, 38, 120), hit (11.5, 1.0, 36, 90)};
    // The song file must match a single three-bar file at 128 bpm built from that timeline and
    // named after the song.
    EXPECT_EQ (readFileBytes (path), buildMidiFile (timeline, 3, 128, song.name));

    error = untouched;
    // The song writer reports the same open-failure text as the pattern writer.
    EXPECT_FALSE (writeSongMidiFile (widen (folder.path / "missing" / "x.mid"), song, 128, &error));
    EXPECT_EQ (error, openFailed);
}
