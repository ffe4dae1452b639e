// The stem-separation backend on 127.0.0.1: a tus upload folder, the split
// endpoint and the stems' files, recording every request. Files can be made
// to answer 404, to end before their announced size, or to wait at a gate
// (so a test can cancel while an upload piece or a download is under way).
#pragma once

#include "Utils/Json.h"

#include <httplib.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korimbale::test
{

/** A WAV of a quiet tone. */
inline std::string waveBytes (double rate = 44100.0, double seconds = 1.0)
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, (int) (rate * seconds));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.1f * (float) std::sin (i * 0.05));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return std::string ((const char*) block.getData(), block.getSize());
}

struct FakeStemBackend
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex lock;
    std::condition_variable gateChanged;
    std::string uploaded;
    std::vector<std::string> requests;
    std::string authorization;
    std::string stems;
    bool refuseUploads = false;
    /** The stem files by name (under /files/); any other name answers the default tone. */
    std::map<std::string, std::string> files;
    std::set<std::string> notFound, cutShort;
    /** Requests whose path is here wait until the gate opens; `waiting` counts those that wait. */
    std::set<std::string> gated;
    bool gateOpen = false;
    int waiting = 0;

    std::string base() const { return "http://127.0.0.1:" + std::to_string (port); }

    void openGate()
    {
        std::lock_guard g (lock);
        gateOpen = true;
        gateChanged.notify_all();
    }
    int waitingNow()
    {
        std::lock_guard g (lock);
        return waiting;
    }
    std::vector<std::string> requestList()
    {
        std::lock_guard g (lock);
        return requests;
    }

    FakeStemBackend()
    {
        const auto note = [this] (const httplib::Request& r) {
            std::unique_lock g (lock);
            requests.push_back (r.method + " " + r.path);
            if (gated.count (r.path) && ! gateOpen)
            {
                ++waiting;
                gateChanged.wait_for (g, std::chrono::seconds (20), [this] { return gateOpen; });
                --waiting;
            }
        };
        server.Post ("/korimbale/upload/audio/", [this, note] (const httplib::Request& r, httplib::Response& res) {
            note (r);
            std::lock_guard g (lock);
            authorization = r.get_header_value ("Authorization");
            if (refuseUploads)
            {
                res.status = 507;
                res.set_content ("quota exceeded", "text/plain");
                return;
            }
            // Each creation is a new upload: its offset starts at nothing.
            uploaded.clear();
            res.status = 201;
            res.set_header ("Location", "/korimbale/upload/audio/6f1c2a3b-0000-4000-8000-00000000abcd");
        });
        server.Patch ("/korimbale/upload/audio/(.*)", [this, note] (const httplib::Request& r, httplib::Response& res) {
            note (r);
            std::lock_guard g (lock);
            uploaded += r.body;
            res.status = 204;
            res.set_header ("Upload-Offset", std::to_string (uploaded.size()));
        });
        server.Get ("/korimbale/upload/audio/(.*)", [note] (const httplib::Request& r, httplib::Response& res) {
            note (r);
            res.status = 200;
            res.set_header ("Upload-S3-Path", "uploads/take.wav");
        });
        server.Get ("/korimbale/stem-split/(.*)", [note] (const httplib::Request& r, httplib::Response& res) {
            note (r);
            res.set_content (json::Json { { "song_id", r.matches[1].str() }, { "stems", json::Json::array() } }.dump(), "application/json");
        });
        server.Post ("/korimbale/stem-split", [this, note] (const httplib::Request& r, httplib::Response& res) {
            note (r);
            std::lock_guard g (lock);
            res.set_content (stems, "application/json");
        });
        const auto tone = waveBytes();
        server.Get ("/files/(.*)", [this, tone, note] (const httplib::Request& r, httplib::Response& res) {
            note (r);
            const auto name = r.matches[1].str();
            std::lock_guard g (lock);
            if (name == "missing.wav")
            {
                res.status = 500;
                return;
            }
            if (notFound.count (name))
            {
                res.status = 404;
                res.set_content ("not found", "text/plain");
                return;
            }
            const auto found = files.find (name);
            const auto body = found != files.end() ? found->second : tone;
            if (cutShort.count (name))
            {
                // Announces the whole file, sends half of it and hangs up.
                res.set_content_provider (body.size(), "audio/wav", [body] (size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset >= body.size() / 2)
                        return false;
                    sink.write (body.data(), body.size() / 2);
                    return true;
                });
                return;
            }
            res.set_content (body, "audio/wav");
        });
        port = server.bind_to_any_port ("127.0.0.1");
        thread = std::thread ([this] { server.listen_after_bind(); });
        while (! server.is_running())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ~FakeStemBackend()
    {
        openGate();
        server.stop();
        thread.join();
    }
};

} // namespace korimbale::test
