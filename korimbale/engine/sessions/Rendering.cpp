// Offline render of the mix to a new WAV file: the loop range, or the
// whole song where no loop range was chosen.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "sessions/SessionFiles.h"

#include "daw/playback/TransportControl.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/render/Renderer.h"

namespace
{
// The last render's handle; a new render replaces it (releasing a handle
// does not stop its render).
std::shared_ptr<daw::EditRenderer::Handle> lastRenderHandle;

daw::Plugin::Ptr firstMasterAnalyser (daw::Edit& edit)
{
    auto& list = daw::getMasterPluginList (edit);
    for (int i = 0; i < list.size(); ++i)
        if (auto* p = list[i]; p != nullptr && p->getPluginType() == "FFT")
            return p;
    return {};
}

// The loop range a person (or the assistant) chose; where none was, the
// whole song: a new session's four-bar default is no one's choice, and it
// stays four bars of the old tempo after the tempo changes.
daw::TimeRange exportRange (daw::Edit& edit)
{
    auto& transport = daw::getTransport (edit);
    if (transport.isLoopRangeChosen())
        return transport.getLoopRange();
    return daw::TimeRange (daw::TimePosition(), edit.getLength());
}

// "Mix.wav", then "Mix (2).wav", "Mix (3).wav" ...
juce::File freeFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    auto f = folder.getChildFile (name + extension);
    for (int n = 2; f.exists(); ++n)
        f = folder.getChildFile (name + " (" + juce::String (n) + ")" + extension);
    return f;
}
} // namespace

std::string ZorviEngine::getLastRenderCutSources()
{
    auto list = zorvi::ordered_json::array();
    for (const auto& f : lastRenderCuts)
        list.push_back (f.getFullPathName().toStdString());
    return zorvi::writeJson (list);
}

std::string ZorviEngine::getExportRange()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return "{}";
    const auto range = exportRange (*edit);
    zorvi::ordered_json j;
    j["start"] = range.getStart().inSeconds();
    j["end"] = range.getEnd().inSeconds();
    j["loop_range_chosen"] = daw::getTransport (*edit).isLoopRangeChosen();
    return zorvi::writeJson (j);
}

bool ZorviEngine::renderMix (const char* fileName, const char* fileExtension, const char* directory, std::function<void (bool)> callback)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("renderMix");
    auto* edit = getEdit();
    auto fail = [&] {
        if (callback)
            callback (false);
        return false;
    };
    if (edit == nullptr)
        return fail();
    if (! callback)
        return false; // nothing would hear of it: start nothing, switch nothing off

    const auto name = zorvi::textOf (fileName);
    const auto extension = zorvi::textOf (fileExtension);
    // Names from outside stay inside the chosen folder.
    if (! zorvi::isPlainFileName (name) || ! extension.startsWithChar ('.') || ! zorvi::isPlainFileName (name + extension)
        || extension.containsChar ('/') || extension.containsChar ('\\'))
    {
        ZORVI_LOG (prefix << "Refused file name: " << name << extension);
        return fail();
    }
    const auto range = exportRange (*edit);
    if (range.isEmpty())
    {
        ZORVI_LOG (prefix << (daw::getTransport (*edit).isLoopRangeChosen() ? "The loop range is empty" : "The song is empty"));
        return fail();
    }

    const auto folder = zorvi::engineDataFolder().getChildFile (zorvi::textOf (directory));
    daw::Renderer::Parameters params (*edit);
    params.destFile = freeFile (folder, name, extension);
    params.time = range;
    params.audioFormat = getEngine()->getAudioFileFormatManager().findFormatForFileExtension ("wav");
    params.bitDepth = 32;
    params.blockSizeForAudio = 512;
    const double deviceRate = getDeviceManager() != nullptr ? getDeviceManager()->getSampleRate() : 0.0;
    params.sampleRateForAudio = deviceRate > 0 ? deviceRate : 44100.0;
    params.useMasterPlugins = true;
    params.ditheringEnabled = false;

    auto analyser = firstMasterAnalyser (*edit);
    if (analyser != nullptr)
        analyser->setEnabled (false);

    // The render ends on its own thread; the analyser and the caller hear of
    // it on the message thread, and only while this engine still exists.
    std::weak_ptr<int> alive = renderLifeToken;
    lastRenderCuts.clear();
    auto completion = [this, alive, analyser, callback] (const daw::RenderResult& result) {
        const bool ok = result.succeeded;
        const auto error = result.error;
        const auto cut = result.cutShort;
        juce::MessageManager::callAsync ([this, alive, analyser, callback, ok, error, cut] {
            if (alive.expired())
                return;
            if (ok)
                ZORVI_LOG ("Render success");
            else
                ZORVI_LOG ("Render failed: " << error);
            // Each source cut short while it was read is silent in the mix from the cut on.
            for (const auto& f : cut)
                ZORVI_LOG ("Render: " << f.getFullPathName() << " was cut short while it was rendered; the mix is silent where it was cut");
            lastRenderCuts = ok ? cut : juce::Array<juce::File>();
            if (analyser != nullptr)
                analyser->setEnabled (true);
            callback (ok);
        });
    };
    lastRenderHandle = daw::EditRenderer::render (params, completion);
    return lastRenderHandle != nullptr;
}
