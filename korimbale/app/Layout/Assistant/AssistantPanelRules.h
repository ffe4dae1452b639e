#pragma once

#include "../../Assistant/ChatHistoryService.h"
#include "../../Models/ConversationTypes.h"
#include "../../Models/MidiNote.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/** The assistant panel's rules as plain functions: what its views show and
    decide, kept apart from the drawing so they are tested without a display. */
namespace korimbale::AssistantPanelRules
{

// ---- Tool-call steps --------------------------------------------------------

int completedCount (const std::vector<ToolCallStep>& steps);
int failedCount (const std::vector<ToolCallStep>& steps);
/** True when there is at least one step and every step is complete. */
bool allComplete (const std::vector<ToolCallStep>& steps);
/** "Running 2/5 actions..." until the finished look shows, then
    "5 actions completed" or, with failures, "4/5 actions completed". */
std::string stepsSummary (const std::vector<ToolCallStep>& steps, bool displayedComplete);

// ---- Outlines ---------------------------------------------------------------

/** A closed outline: straight lines and quarter arcs, in view coordinates
    (y down). The views turn it into a path. */
struct OutlineSegment
{
    enum class Kind
    {
        moveTo,
        lineTo,
        arc
    };
    Kind kind = Kind::lineTo;
    float x = 0, y = 0;                         ///< the end point
    float centreX = 0, centreY = 0, radius = 0; ///< arcs only
    float fromDegrees = 0, toDegrees = 0;       ///< arcs only, y down, 0 = right
};

/** The user's bubble: three corners rounded by 12, the top-right square. */
std::vector<OutlineSegment> userBubbleOutline (float width, float height);

// ---- Generated audio --------------------------------------------------------

/** The 24 bar heights shown while the waveform is computed. */
const std::vector<double>& placeholderWaveform();

/** "%d:%02d" of the whole seconds (75.9 gives "1:15"); 0:00 for what is no
    finite number of at least 0. */
std::string playerTimeText (double seconds);
/** current / duration within 0...1; 0 while the duration is not above 0. */
double playbackProgress (double currentTime, double duration);

// ---- Generated MIDI ---------------------------------------------------------

/** "0.50s" below 1 s, "4.0s" below 60 s, "1:15" from there on. */
std::string midiDurationText (double seconds);
/** "12 notes • 4.0s". */
std::string midiSummaryText (std::size_t noteCount, double clipLength);

/** The clip description as it goes into a drag file's name: blanks, "/"
    and control characters become "_", at most 64 characters are kept. */
std::string fileNamePartForDescription (std::string_view description);
/** "midi_" + seconds + "_" + (the description's part + "_" when there is
    one) + the first 8 characters of the UUID text + ".json". */
std::string midiDragFileName (std::int64_t secondsSince1970, const std::optional<std::string>& description, std::string_view uuidText);
/** {"notes": [{"pitch", "startTime", "duration", "velocity"}], "clipLength"}, pretty-printed. */
std::string midiDragFileContent (const std::vector<MidiNote>& notes, double clipLength);

/** The drag files of the assistant's MIDI cards, one per message: a card
    that appears again reuses its message's file instead of writing another. */
class MidiDragFiles
{
public:
    /** `folder`: the "MIDI" folder under the program's root folder. */
    explicit MidiDragFiles (juce::File folder);

    /** The message's file, written the first time (or again when it has
        gone); none when the folder or the file cannot be written. */
    std::optional<juce::File> fileFor (const std::string& messageId, const std::vector<MidiNote>& notes, double clipLength,
                                       const std::optional<std::string>& description);

    const juce::File& folder() const noexcept { return midiFolder; }

private:
    juce::File midiFolder;
    std::map<std::string, juce::File> written;
};

/** sRGB of a "#RRGGBB" or "#RRGGBBAA" text (trimmed, any case, one "#"
    optional) as ARGB; none for anything else. */
std::optional<std::uint32_t> argbFromHexColour (std::string_view text);

/** Where the mini piano roll draws a note; none when it lies outside the clip. */
struct NoteBar
{
    float x, y, width, height, opacity;
};
std::optional<NoteBar> miniRollNoteBar (const MidiNote& note, float clipDuration, float width, float height);

// ---- Composer, chip, buttons ------------------------------------------------

/** "Generating audio…", "Generating MIDI…", "Auto-mixing…" or "Thinking…".
    The mode stays "auto-mix" after a run has stopped: only while a run goes
    on is the work an auto-mix; a request sent then is thought about. */
std::string processingStatusText (bool isAudioMode, std::string_view mode, bool autoMixRunning);

/** First letter of each word upper case, the rest lower case. */
std::string capitalizedWords (std::string_view text);
/** "Audio 1,3 Bars 5-8". */
std::string selectionChipLabel (std::string_view mode, const std::vector<std::int64_t>& trackIndices, std::int64_t startBar,
                                std::int64_t endBar, bool hasRange);
/** "waveform", "pianokeys" or "selection.pin.in.out". */
std::string selectionChipSymbol (std::string_view mode);

/** "Timeline Operation" for "timeline_operation". */
std::string actionRowLabel (std::string_view rawValue);

/** True when the text has something besides white space and line breaks. */
bool isBlank (std::string_view text);

struct SendButtonLook
{
    std::string symbol;
    bool enabled;
    bool stops;  ///< the action is stop, not submit
    bool bright; ///< white circle with a dark symbol; else a dim circle
};
SendButtonLook sendButtonLook (bool isProcessing, std::string_view text);

enum class Tint
{
    none,
    green,
    grey,
    orange
};
/** The auto-mix button's tint: none unless the mode is exactly "auto-mix". */
Tint autoMixTint (std::string_view mode, bool isRealtimeStreaming, bool isAuthenticated);
/** Whether the auto-mix button takes a press: not while a request runs,
    except the run's own, which the button must be able to stop. */
bool autoMixButtonEnabled (bool isProcessing, bool isRealtimeStreaming) noexcept;

/** What the panel shows under its header. */
enum class PanelContent
{
    signInGate,
    emptyState,
    conversation
};
/** The sign-in gate only where a sign-in can happen (the build has an
    account service) and nobody is signed in; else the empty state while
    there are no messages, else the conversation. */
PanelContent panelContent (bool hasAccountService, bool isAuthenticated, bool hasMessages);
/** "signedOut", "empty" or "conversation", as the panel reports its state. */
std::string panelContentName (PanelContent content);

/** The auto-mix button's tooltip: where no account service exists, that it needs one. */
std::string autoMixHelpText (bool hasAccountService);

/** One provider of the composer's picker. */
struct ProviderPickerEntry
{
    std::string key, name;
    /** It can answer now: only such a one can be chosen. */
    bool usable = false;
    bool operator== (const ProviderPickerEntry&) const = default;
};
/** The picker's face: the chosen provider's name, "no key" after it when
    it cannot answer; the key itself when no entry has it. */
/** The picker's face: the entry's name (with "· no key" when it cannot
    answer); a provider that is no entry (an audio provider a regenerate
    chose) by the name its provider gives, else by its key. */
std::string providerPickerLabel (const std::vector<ProviderPickerEntry>& entries, std::string_view currentKey, std::string_view registeredName = {});
/** A menu row: the name, and for one that cannot answer where its key goes. */
std::string providerPickerRow (const ProviderPickerEntry& entry);

/** An assistant message whose trimmed text begins "error:" in any case. */
bool isErrorMessage (bool isAssistant, std::string_view content);

/** Whether a row shows the MIDI card: notes (at least one) and a length. */
bool showsMidiPreview (const ConversationMessage& message);
/** Whether a row shows the plug-in choices: at least one option. */
bool showsPluginChoices (const ConversationMessage& message);
/** Whether a row shows its text: some text, or a streaming reply (the cursor alone). */
bool showsText (const ConversationMessage& message);

/** "Add <name> to track <track>". */
std::string pluginChoiceRequest (std::string_view pluginName, std::string_view trackIdentifier);

/** The stored conversations the history popover lists, in the service's
    order: none already open, and only saved ones when a saved list exists. */
std::vector<ChatSession> listedHistorySessions (const std::vector<ChatSession>& fetched, const std::set<std::string>& existingSessionIds,
                                                const std::optional<std::set<std::string>>& allowedSessionIds);

/** "just now", "5 minutes ago", "2 hours ago", "3 days ago", "in 2 minutes". */
std::string relativeDateText (double secondsFromNow);

// ---- Text -------------------------------------------------------------------

/** The text split at every line break (LF, CR, CR LF counts as two breaks,
    VT, FF, NEL, LS, PS): n breaks give n + 1 lines. */
std::vector<std::string> typewriterLines (std::string_view text);

/** One styled stretch of a reply. */
struct TextRun
{
    std::string text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strikethrough = false;
    /** A link the reader may open: http and https only. */
    std::string link;
    bool operator== (const TextRun&) const = default;
};
/** Inline markdown (emphasis, strong emphasis, strikethrough, code, links;
    block syntax stays as typed, white space kept); none when the text
    cannot be read (not UTF-8). */
std::optional<std::vector<TextRun>> parseInlineMarkdown (std::string_view text);
/** The parse, or the text as one plain run when it fails. */
std::vector<TextRun> markdownRuns (std::string_view text);
/** Links from a model are opened only when they are http or https with a host. */
bool isOpenableLink (std::string_view url);

// ---- Keys -------------------------------------------------------------------

enum class ComposerKey
{
    v,
    a,
    returnKey,
    escape,
    other
};
enum class ComposerKeyAction
{
    /** Not handled: the key goes on to the field or the window. */
    ignored,
    appendClipboard,
    selectAll,
    send,
    /** Handled, nothing done (Return with nothing to send). */
    consumed,
    leaveField
};
ComposerKeyAction composerKeyAction (ComposerKey key, bool commandHeld, bool fieldFocused, std::string_view promptText, bool isProcessing);

} // namespace korimbale::AssistantPanelRules
