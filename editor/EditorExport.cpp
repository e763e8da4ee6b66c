#include "EditorExport.h"

#include "MidiFileWriter.h"
#include "PulsewrightAudioProcessor.h"
#include "PulsewrightAudioProcessorEditor.h"

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
// The writer's own text for a destination it cannot open; a drag place that is not safe to write is reported the
// same way, since to the user it is exactly that.
constexpr const char* couldNotOpenText = "Could not open the destination file.";

#if !JUCE_WINDOWS
bool makeUserOnlyFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    // An existing folder is fine; whatever stands there is judged below, not trusted because mkdir failed.
    ::mkdir (path.toRawUTF8(), 0700);

    // O_NOFOLLOW refuses a link in the folder's place, and the checks are made on what was actually opened.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info = {};
    bool own = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();

    // The user's own folder, left open to others by something else: make it the user's alone again.
    if (own && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        own = ::fchmod (fd, S_IRWXU) == 0;

    ::close (fd);
    return own;
}

bool isMissingOrPlainFile (const juce::File& file)
{
    struct stat info = {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    return S_ISREG (info.st_mode);
}
#endif
} // namespace

std::wstring toWidePath (const juce::File& file)
{
    return std::wstring (file.getFullPathName().toWideCharPointer());
}

bool prepareDragTarget (const juce::File& file)
{
#if JUCE_WINDOWS
    // The temporary folder there belongs to the user already.
    file.getParentDirectory().createDirectory();
    return true;
#else
    const auto folder = file.getParentDirectory();

    // The temporary folder itself may be missing (TMPDIR pointing at a folder not yet made).
    folder.getParentDirectory().createDirectory();

    return makeUserOnlyFolder (folder) && isMissingOrPlainFile (file);
#endif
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

    const auto dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (dialogFlags, [editor = SafePointer<PulsewrightAudioProcessorEditor> (this),
                                        fullSong] (const juce::FileChooser& finished)
                          { writeChosenMidiFile (editor, fullSong, finished.getResult()); });
}

void PulsewrightAudioProcessorEditor::writeChosenMidiFile (SafePointer<PulsewrightAudioProcessorEditor> editor,
                                                           bool fullSong, const juce::File& chosen)
{
    // The window may have closed while the dialog was open; a cancelled dialog gives an empty file.
    if (editor == nullptr || chosen == juce::File())
        return;

    const auto file = chosen.hasFileExtension ("mid") ? chosen : chosen.withFileExtension ("mid");

    // The dialog asked before replacing the file it was given; the extension makes this another file, which it
    // never saw. Ask again, as the dialog does; a no writes and shows nothing.
    if (file != chosen && file.exists())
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
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Pulsewright MIDI");

    // The drag buttons do not look at the play mode: each one always drags its own kind.
    Song song;
    Pattern pattern;

    if (fullSong)
        song = audioProcessor.getSongCopy();
    else
        pattern = audioProcessor.getPatternCopy();

    const uint32_t seed = fullSong ? song.seed : pattern.seed;
    const auto file =
        folder.getChildFile ((fullSong ? "Pulsewright Song " : "Pulsewright Pattern ") + juce::String (seed) + ".mid");

    std::string error;
    bool written = false;
    const int bpm = audioProcessor.currentBpm();

    if (!prepareDragTarget (file))
        error = couldNotOpenText;
    else if (fullSong)
        written = writeSongMidiFile (toWidePath (file), song, bpm, &error);
    else
        written = writePatternMidiFile (toWidePath (file), pattern, bpm, &error);

    if (written)
        return file;

    showStatusMessage ("DRAG EXPORT FAILED  " + juce::String::fromUTF8 (error.c_str()));
    return {};
}
