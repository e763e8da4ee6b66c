#include "EditorExport.h"

#include "MidiFileWriter.h"
#include "PulsewrightAudioProcessor.h"
#include "PulsewrightAudioProcessorEditor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The writer's own text for a destination it cannot open; a drag place that is not safe to write is reported the
// same way, since to the user it is exactly that.
constexpr const char* couldNotOpenText = "Could not open the destination file.";

/** A new folder of an unpredictable name inside parent, for the user alone; its name, or empty on failure. */
std::string makeFreshFolder (int parent)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto name = unpredictableName ("drag-");

        if (::mkdirat (parent, name.c_str(), 0700) == 0)
            return name;

        if (errno != EEXIST)
            break;
    }

    return {};
}

bool isOnPath (const juce::String& program)
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && ::access ((folder + "/" + program).toRawUTF8(), X_OK) == 0)
            return true;

    return false;
}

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
} // namespace

std::wstring toWidePath (const juce::File& file)
{
    return std::wstring (file.getFullPathName().toWideCharPointer());
}

juce::File dragFolderLocation()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile ("Pulsewright MIDI");

    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Pulsewright MIDI-" + juce::String (static_cast<juce::uint64> (::geteuid())));
}

int openDragFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    // The temporary folder itself may be missing (TMPDIR pointing at a folder not yet made).
    folder.getParentDirectory().createDirectory();

    // An existing folder is fine; whatever stands there is judged below, not trusted because mkdir failed.
    ::mkdir (path.toRawUTF8(), 0700);

    // O_NOFOLLOW refuses a link in the folder's place, and the checks are made on what was actually opened.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return -1;

    struct stat info = {};
    bool own = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();

    // Left open to others, or closed to the user by an odd umask: the user's alone again, every bit of it.
    if (own && (info.st_mode & 07777) != S_IRWXU)
        own = ::fchmod (fd, S_IRWXU) == 0;

    if (own)
        return fd;

    ::close (fd);
    return -1;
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
    const auto folder = dragFolderLocation();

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
    const FileHandle folderHandle (openDragFolder (folder));

    if (folderHandle.fd >= 0)
    {
        // Every drag gets a folder of its own: a host that keeps a reference to an earlier drag's file, instead of
        // a copy, never sees that file change, and the file keeps the name the host shows.
        const auto dragName = makeFreshFolder (folderHandle.fd);
        const FileHandle dragHandle (dragName.empty() ? -1
                                                      : ::openat (folderHandle.fd, dragName.c_str(),
                                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

        if (dragHandle.fd >= 0)
        {
            const FileInFolder destination{dragHandle.fd, fileName.toStdString()};
            const bool written = fullSong ? writeSongMidiFile (destination, song, bpm, &error)
                                          : writePatternMidiFile (destination, pattern, bpm, &error);

            if (written)
                return folder.getChildFile (dragName).getChildFile (fileName);
        }

        if (!dragName.empty())
            ::unlinkat (folderHandle.fd, dragName.c_str(), AT_REMOVEDIR);
    }

    showStatusMessage ("DRAG EXPORT FAILED  " + juce::String::fromUTF8 (error.c_str()));
    return {};
}
