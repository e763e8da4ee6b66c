#include "EditorExport.h"

#include "MidiFileWriter.h"
#include "PulsewrightAudioProcessor.h"
#include "PulsewrightAudioProcessorEditor.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// The writer's own text for a destination it cannot open; a drag place that is not safe to write is reported the
// same way, since to the user it is exactly that.
constexpr const char* couldNotOpenText = "Could not open the destination file.";

// What unpredictableName adds to its prefix.
constexpr size_t randomDigits = 16;

/** Closes the handle it holds when it goes out of scope. */
class FileHandle
{
public:
    explicit FileHandle (int handle)
        : fd (handle)
    {
    }

    ~FileHandle()
    {
        if (fd >= 0)
            ::close (fd);
    }

    FileHandle (const FileHandle&) = delete;
    FileHandle& operator= (const FileHandle&) = delete;

    const int fd;
};

/**
    Sets the permissions of the file or folder that handle names. A handle that only names it (O_PATH), which is
    all that a folder or file without the owner's read bit allows, is refused by fchmod; its entry in /proc/self/fd
    is not, and that entry always leads to the very thing held, never to whatever has taken its name since.
*/
bool setModeThroughHandle (int handle, mode_t mode)
{
    struct stat info = {};
    const auto entry = "/proc/self/fd/" + std::to_string (handle);

    return ::chmod (entry.c_str(), mode) == 0 && ::fstat (handle, &info) == 0 && (info.st_mode & 07777) == mode;
}

/** Opens name inside parent if it is a folder of the user's own, and leaves it the user's alone (0700 exactly);
    -1 for a link, anything but a folder, or another account's folder, which are left as they are. */
int openOwnFolder (int parent, const std::string& name)
{
    // O_NOFOLLOW refuses a link in the folder's place; O_PATH needs no permission of the folder's, so one that an
    // odd umask or chmod closed to the user can still be opened to be mended.
    const int fd = ::openat (parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return -1;

    struct stat info = {};
    bool own = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();

    // Left open to others, or closed to the user: the user's alone again, every bit of it.
    if (own && (info.st_mode & 07777) != S_IRWXU)
        own = setModeThroughHandle (fd, S_IRWXU);

    if (own)
        return fd;

    ::close (fd);
    return -1;
}

/** A new folder of an unpredictable name (prefix and random digits) inside parent, for the user alone whatever the
    umask: its name and handle, or an empty name and -1 on failure. */
std::pair<std::string, int> makeFreshFolder (int parent, const std::string& prefix)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto name = unpredictableName (prefix);

        if (::mkdirat (parent, name.c_str(), S_IRWXU) == 0)
        {
            if (const int fd = openOwnFolder (parent, name); fd >= 0)
                return {name, fd};

            ::unlinkat (parent, name.c_str(), AT_REMOVEDIR);
            break;
        }

        if (errno != EEXIST)
            break;
    }

    return {{}, -1};
}

/** A folder of the user's own inside parent that an earlier drag made in place of a taken name (prefix and random
    digits); an empty name and -1 when there is none, or the parent cannot be listed. Names that others made to
    look the same belong to them and are passed over. */
std::pair<std::string, int> findOwnFolder (int parent, const std::string& prefix)
{
    const int listing = ::openat (parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const entries = listing >= 0 ? ::fdopendir (listing) : nullptr;

    if (entries == nullptr)
    {
        if (listing >= 0)
            ::close (listing);

        return {{}, -1};
    }

    std::vector<std::string> names;

    while (const auto* entry = ::readdir (entries))
    {
        const std::string name (entry->d_name);

        if (name.size() == prefix.size() + randomDigits && name.compare (0, prefix.size(), prefix) == 0)
            names.push_back (name);
    }

    ::closedir (entries);

    // Every drag picks the same one when there are several (two programs that found none at the same time).
    std::sort (names.begin(), names.end());

    for (const auto& name : names)
        if (const int fd = openOwnFolder (parent, name); fd >= 0)
            return {name, fd};

    return {{}, -1};
}

/** Whether accounts other than the user may put things into the folder described, as into /tmp. */
bool othersMayWriteIn (const struct stat& folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (folder.st_uid != ::geteuid() && folder.st_uid != 0);
}

/** Gives a drag file that the writer has put in place the permissions of the user alone, whatever the umask: the
    host reads it as the user, and the folder it is in admits nobody else anyway. */
void makeReadableByTheUser (int folder, const std::string& name)
{
    const FileHandle file (::openat (folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};

    if (file.fd >= 0 && ::fstat (file.fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        (void)setModeThroughHandle (file.fd, S_IRUSR | S_IWUSR);
}

bool isOnPath (const juce::String& program)
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && ::access ((folder + "/" + program).toRawUTF8(), X_OK) == 0)
            return true;

    return false;
}
} // namespace

std::wstring toWidePath (const juce::File& file)
{
    return std::wstring (file.getFullPathName().toWideCharPointer());
}

juce::File dragFolderLocation()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    struct stat info = {};

    if (juce::File::isAbsolutePath (runtime) && ::stat (runtime.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) &&
        info.st_uid == ::geteuid() && !othersMayWriteIn (info))
        return juce::File (runtime).getChildFile ("Pulsewright MIDI");

    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Pulsewright MIDI-" + juce::String (static_cast<juce::uint64> (::geteuid())));
}

FolderHandle::FolderHandle (int handleToOwn, juce::File folder)
    : fd (handleToOwn)
    , where (std::move (folder))
{
}

FolderHandle::~FolderHandle()
{
    if (fd >= 0)
        ::close (fd);
}

FolderHandle::FolderHandle (FolderHandle&& other) noexcept
    : fd (std::exchange (other.fd, -1))
    , where (std::move (other.where))
{
}

FolderHandle& FolderHandle::operator= (FolderHandle&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);

        fd = std::exchange (other.fd, -1);
        where = std::move (other.where);
    }

    return *this;
}

FolderHandle openDragFolder (const juce::File& folder)
{
    const auto parentFolder = folder.getParentDirectory();
    const auto name = folder.getFileName().toStdString();

    // The temporary folder itself may be missing (TMPDIR pointing at a folder not yet made).
    parentFolder.createDirectory();
    const FileHandle parent (::open (parentFolder.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC));

    if (parent.fd < 0)
        return {};

    // An existing folder is fine; whatever stands there is judged below, not trusted because mkdir failed.
    ::mkdirat (parent.fd, name.c_str(), S_IRWXU);

    if (const int fd = openOwnFolder (parent.fd, name); fd >= 0)
        return {fd, folder};

    struct stat parentInfo = {};

    if (::fstat (parent.fd, &parentInfo) != 0 || !othersMayWriteIn (parentInfo))
        return {};

    // Someone else holds the name where everyone may make names, and the sticky bit keeps the user from taking it
    // back. A folder of a name that could not be known in advance cannot have been taken beforehand.
    const auto prefix = name + "-";
    auto own = findOwnFolder (parent.fd, prefix);

    if (own.second < 0)
        own = makeFreshFolder (parent.fd, prefix);

    if (own.second < 0)
        return {};

    return {own.second, parentFolder.getChildFile (juce::String (own.first))};
}

bool saveDialogAsksBeforeReplacing()
{
    // The framework's choice between the desktop's dialogs: kdialog in a KDE session or when zenity is missing.
    if (!juce::FileChooser::isPlatformDialogAvailable() || !isOnPath ("kdialog"))
        return false;

    return juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true") ||
           !isOnPath ("zenity");
}

//==============================================================================
void PulsewrightAudioProcessorEditor::exportMidi (bool fullSong)
{
    // A dialog opened on a folder that does not exist writes nothing when confirmed; accounts without a documents
    // folder get the home folder instead.
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (!folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto startFile = folder.getChildFile (fullSong ? "Pulsewright Song.mid" : "Pulsewright Pattern.mid");

    // Replacing the chooser closes a dialog that is still open; its callback then never runs.
    chooser = std::make_unique<juce::FileChooser> ("Save editable MIDI", startFile, "*.mid", true, false, this);

    // The dialog is not asked to warn about an existing file: it would ask about the name typed, which the ".mid"
    // rule may change. The one question comes afterwards, about the file that is written.
    const auto dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (dialogFlags,
                          [editor = SafePointer<PulsewrightAudioProcessorEditor> (this), fullSong,
                           dialogAsked = saveDialogAsksBeforeReplacing()] (const juce::FileChooser& finished)
                          { writeChosenMidiFile (editor, fullSong, finished.getResult(), dialogAsked); });
}

void PulsewrightAudioProcessorEditor::writeChosenMidiFile (SafePointer<PulsewrightAudioProcessorEditor> editor,
                                                           bool fullSong, const juce::File& chosen,
                                                           bool dialogAskedAboutChosen)
{
    // The window may have closed while the dialog was open; a cancelled dialog gives an empty file.
    if (editor == nullptr || chosen == juce::File())
        return;

    const auto file = chosen.hasFileExtension ("mid") ? chosen : chosen.withFileExtension ("mid");

    // One question, about the file that will be written, and only when something stands there for the writer to
    // replace (a link that leads nowhere included). A dialog that asked by itself asked about this very file unless
    // the extension made it another one. A no writes and shows nothing.
    const bool standsThere = file.existsAsFile() || file.isSymbolicLink();

    if (standsThere && !(dialogAskedAboutChosen && file == chosen))
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                            "There's already a file called: " + file.getFullPathName() +
                                                "\n\nAre you sure you want to overwrite it?",
                                            "Overwrite", "Cancel", editor.getComponent(),
                                            juce::ModalCallbackFunction::create (
                                                [editor, fullSong, file] (int result)
                                                {
                                                    if (result != 0 && editor != nullptr)
                                                        editor->saveMidiFile (file, fullSong);
                                                }));
        return;
    }

    editor->saveMidiFile (file, fullSong);
}

void PulsewrightAudioProcessorEditor::saveMidiFile (const juce::File& file, bool fullSong)
{
    std::string error;
    const int bpm = audioProcessor.currentBpm();

    const bool written = fullSong
                             ? writeSongMidiFile (toWidePath (file), audioProcessor.getSongCopy(), bpm, &error)
                             : writePatternMidiFile (toWidePath (file), audioProcessor.getPatternCopy(), bpm, &error);

    showStatusMessage (written ? "SAVED  " + file.getFileName()
                               : "EXPORT FAILED  " + juce::String::fromUTF8 (error.c_str()));
}

juce::File PulsewrightAudioProcessorEditor::createDragFile (bool fullSong)
{
    // The drag buttons do not look at the play mode: each one always drags its own kind.
    Song song;
    Pattern pattern;

    if (fullSong)
        song = audioProcessor.getSongCopy();
    else
        pattern = audioProcessor.getPatternCopy();

    const uint32_t seed = fullSong ? song.seed : pattern.seed;
    const auto fileName = (fullSong ? "Pulsewright Song " : "Pulsewright Pattern ") + juce::String (seed) + ".mid";

    std::string error = couldNotOpenText;
    const int bpm = audioProcessor.currentBpm();
    const auto folder = openDragFolder (dragFolderLocation());

    if (folder.isOpen())
    {
        // Every drag gets a folder of its own: a host that keeps a reference to an earlier drag's file, instead of
        // a copy, never sees that file change, and the file keeps the name the host shows.
        const auto [dragName, dragFd] = makeFreshFolder (folder.handle(), "drag-");
        const FileHandle drag (dragFd);

        if (drag.fd >= 0)
        {
            const FileInFolder destination{drag.fd, fileName.toStdString()};
            const bool written = fullSong ? writeSongMidiFile (destination, song, bpm, &error)
                                          : writePatternMidiFile (destination, pattern, bpm, &error);

            if (written)
            {
                makeReadableByTheUser (drag.fd, destination.name);
                return folder.location().getChildFile (juce::String (dragName)).getChildFile (fileName);
            }

            ::unlinkat (folder.handle(), dragName.c_str(), AT_REMOVEDIR);
        }
    }

    showStatusMessage ("DRAG EXPORT FAILED  " + juce::String::fromUTF8 (error.c_str()));
    return {};
}
