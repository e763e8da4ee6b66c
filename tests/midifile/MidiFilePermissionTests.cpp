// Who may read, own and replace a saved MIDI file: the unfinished file is never anyone else's to read, a replaced
// file keeps its group, and an odd umask, a write-only file or a folder that the user may write but not read cost
// no save. These checks mean something only to an ordinary account, so the program runs them as one too.

#include "FileWriteFaults.h"
#include "MidiFileTestHelpers.h"
#include "MidiFileWriter.h"
#include "ScopedUmask.h"
#include "TemporaryFolder.h"

#include <cstdio>
#include <grp.h>

namespace
{
const std::vector<uint8_t> previousBytes = bytesOf ("the user's earlier take");

std::string octal (mode_t mode)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0%o", static_cast<unsigned> (mode));
    return text;
}

/** A group other than the process's own that it may give its files: the test account's band, else any other
    group it belongs to; the superuser may give any. -1 when there is none. */
gid_t aGroupOfTheUsersOtherThanItsOwn()
{
    std::vector<gid_t> groups (static_cast<size_t> (std::max (::getgroups (0, nullptr), 0)));
    groups.resize (static_cast<size_t> (std::max (::getgroups (static_cast<int> (groups.size()), groups.data()), 0)));

    const auto isOther = [&] (gid_t group)
    {
        return group != ::getegid() &&
               (::geteuid() == 0 || std::find (groups.begin(), groups.end(), group) != groups.end());
    };

    if (const auto* band = ::getgrnam ("pulsewright-band"); band != nullptr && isOther (band->gr_gid))
        return band->gr_gid;

    for (const gid_t group : groups)
        if (isOther (group))
            return group;

    return static_cast<gid_t> (-1);
}

class MidiFilePermissions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (scratch.path.empty()) << "no temporary folder";
        songs = scratch.path / "songs";
        ASSERT_TRUE (std::filesystem::create_directory (songs));
    }

    void TearDown() override
    {
        // A test may have taken the owner's rights away from the folder or the file; the folder is removed as usual.
        ::chmod (songs.c_str(), 0700);
        ::chmod (destination().c_str(), 0600);
    }

    std::filesystem::path destination() const { return songs / "groove.mid"; }

    bool write (std::string& error)
    {
        error.clear();
        return writePatternMidiFile (widen (destination()), onePattern(), 120, &error);
    }

    static std::vector<uint8_t> expectedBytes()
    {
        return buildMidiFile (onePattern().events, onePattern().bars, 120, onePattern().name);
    }

    TemporaryFolder scratch{"permissions"};
    std::filesystem::path songs;
};
} // namespace

//==============================================================================
TEST_F (MidiFilePermissions, UnfinishedFileIsTheOwnersAloneAndTheFinalPermissionsComeWithAnyUmask)
{
    // 0 stands for "no file there yet".
    for (const mode_t mask : {mode_t (022), mode_t (0100), mode_t (0277), mode_t (0577), mode_t (0777)})
        for (const mode_t previous : {mode_t (0), mode_t (0600), mode_t (0644), mode_t (0660), mode_t (0200)})
        {
            const std::string what = "umask " + octal (mask) +
                                     (previous == 0 ? ", a new file" : ", over a file of mode " + octal (previous));
            ::chmod (destination().c_str(), 0600);
            std::filesystem::remove (destination());

            if (previous != 0)
            {
                writeFileBytes (destination(), previousBytes);
                ASSERT_EQ (::chmod (destination().c_str(), previous), 0);
            }

            // What another account could see of the file while the MIDI goes in.
            std::vector<mode_t> whileWritten;
            ScopedFileWriteSeams watch;
            watch.seams().write = [&] (int fd, const void* data, size_t size)
            {
                struct stat info = {};
                whileWritten.push_back (::fstat (fd, &info) == 0 ? info.st_mode & 07777 : mode_t (07777));
                return ::write (fd, data, size);
            };

            std::string error;
            bool written = false;
            {
                ScopedUmask umask (mask);
                written = write (error);
            }

            ASSERT_TRUE (written) << what << ": " << error;
            ASSERT_FALSE (whileWritten.empty()) << what;

            for (const mode_t mode : whileWritten)
                EXPECT_EQ (mode & 077, 0u) << what << ": others could read the unfinished file, mode " << octal (mode);

            EXPECT_EQ (permissionsOf (destination()), previous != 0 ? previous : mode_t (0666 & ~mask)) << what;

            // Read it back as its owner, whose read right the umask or the user may have taken away.
            ASSERT_EQ (::chmod (destination().c_str(), 0600), 0);
            EXPECT_EQ (readFileBytes (destination()), expectedBytes()) << what;
            EXPECT_EQ (namesIn (songs), std::vector<std::string>{"groove.mid"}) << what;
        }
}

TEST_F (MidiFilePermissions, ReplacedFileKeepsItsGroupAndOwner)
{
    const gid_t band = aGroupOfTheUsersOtherThanItsOwn();

    if (band == static_cast<gid_t> (-1))
        GTEST_SKIP() << "this account belongs to no group besides its own";

    // A folder that the band shares, and a file of theirs in it that only the band may read.
    ASSERT_EQ (::chown (songs.c_str(), static_cast<uid_t> (-1), band), 0);
    ASSERT_EQ (::chmod (songs.c_str(), 0770), 0);
    writeFileBytes (destination(), previousBytes);
    ASSERT_EQ (::chown (destination().c_str(), static_cast<uid_t> (-1), band), 0);
    ASSERT_EQ (::chmod (destination().c_str(), 0660), 0);

    // The superuser saving a user's file leaves it that user's.
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ (::chown (destination().c_str(), owner, static_cast<uid_t> (-1)), 0);

    std::string error;
    ASSERT_TRUE (write (error)) << error;

    struct stat info = {};
    ASSERT_EQ (::stat (destination().c_str(), &info), 0);
    EXPECT_EQ (info.st_gid, band);
    EXPECT_EQ (info.st_uid, owner);
    EXPECT_EQ (info.st_mode & 07777, 0660u);
    EXPECT_EQ (readFileBytes (destination()), expectedBytes());
}

TEST_F (MidiFilePermissions, GroupThatCannotBeKeptGetsNoRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of a group the user is not in takes the superuser to make";

    // An ordinary user's own file in their own folder, but of a group they are not in (the superuser gave it):
    // the user may write it, yet cannot give the replacement that group.
    const uid_t user = 65534;
    const gid_t usersGroup = 65534, foreignGroup = 0;
    ASSERT_EQ (::chown (songs.c_str(), user, usersGroup), 0);
    writeFileBytes (destination(), previousBytes);
    ASSERT_EQ (::chown (destination().c_str(), user, foreignGroup), 0);
    ASSERT_EQ (::chmod (destination().c_str(), 0640), 0);

    // The user reaches the folder through a handle, as the editor hands one to the writer.
    const int folder = ::open (songs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (folder, 0);

    const auto end = runInChild (
        [&]
        {
            if (::setgroups (0, nullptr) != 0 || ::setresgid (usersGroup, usersGroup, usersGroup) != 0 ||
                ::setresuid (user, user, user) != 0)
                return 2;

            return writeFileInFolder ({folder, "groove.mid"}, expectedBytes()) == FileWriteResult::written ? 0 : 1;
        });
    ::close (folder);

    ASSERT_EQ (end.exitCode, 0) << "signal " << end.signal;

    struct stat info = {};
    ASSERT_EQ (::stat (destination().c_str(), &info), 0);
    EXPECT_EQ (info.st_uid, user);
    EXPECT_EQ (info.st_gid, usersGroup);
    EXPECT_EQ (info.st_mode & 07777, 0600u) << "the user's own group may read what only the other group could";
    EXPECT_EQ (readFileBytes (destination()), expectedBytes());
}

TEST_F (MidiFilePermissions, FolderThatTheUserMayWriteButNotReadTakesNewAndReplacedFiles)
{
    for (const bool existed : {false, true})
    {
        ASSERT_EQ (::chmod (songs.c_str(), 0700), 0);
        std::filesystem::remove (destination());

        if (existed)
            writeFileBytes (destination(), previousBytes);

        // A drop box: the user may put files in and reach them by name, but not list it.
        ASSERT_EQ (::chmod (songs.c_str(), 0300), 0);

        std::string error;
        EXPECT_TRUE (write (error)) << (existed ? "over a file: " : "a new file: ") << error;
        EXPECT_EQ (readFileBytes (destination()), expectedBytes()) << (existed ? "over a file" : "a new file");

        ASSERT_EQ (::chmod (songs.c_str(), 0700), 0);
        EXPECT_EQ (namesIn (songs), std::vector<std::string>{"groove.mid"}) << (existed ? "over a file" : "a new file");
    }
}
