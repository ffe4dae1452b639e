// The regenerate commands of generated audio and MIDI clips, as the timeline
// sends them: each goes to the request pipeline's clip regeneration, and one
// that cannot run still ends, so its clip is not left spinning.
#include "PromptViewModel.h"
#include "RequestPipelineRequest.h"

#include "../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Reactive/NotificationPayload.h"
#include "ClipRegeneration.h"

namespace korimbale
{
using namespace promptrequest;

// Subscribes to the two regenerate notifications and hands each clip, with its metadata, to the
// pipeline's regeneration. Both handlers follow one path: look the view model up, unpack the
// payload, then either start the run or end it by clip id. The subscriptions are kept in
// cancellables.
void PromptViewModel::setupRegenerationListener()
{
    // The handler holds a weak reference and resolves it on each notification, so one that arrives
    // after the view model is gone does nothing beyond its log line.
    cancellables += services.notificationCentre->addObserver (notifications::regenerateAudioClip, [weak = weakSelf.ref()] (const Notification& n) {
        line ("\xF0\x9F\x8E\xB5 PromptViewModel: Received regenerateAudioClip notification");
        auto* vm = weak.get();
        if (vm == nullptr)
            return;
        const auto* info = n.userInfo.getDynamicObject();
        // Without a dictionary both pointers are null, so the one test below covers a missing
        // dictionary as well as a missing entry.
        const auto* clip = info != nullptr ? payloadOf<AudioClip> (info->getProperty ("clip")) : nullptr;
        const auto* metadata = info != nullptr ? payloadOf<GeneratedClipMetadata> (info->getProperty ("metadata")) : nullptr;
        if (clip == nullptr || metadata == nullptr)
        {
            line (info == nullptr ? "\xE2\x9A\xA0\xEF\xB8\x8F PromptViewModel: No userInfo in notification"
                                  : "\xE2\x9A\xA0\xEF\xB8\x8F PromptViewModel: No clip or metadata in notification userInfo");
            // The id is read from its own entry because the clip itself may be what is missing.
            if (info != nullptr)
                vm->pipeline->regeneration().endWithoutRun (info->getProperty ("clipId").toString().toStdString());
            return;
        }
        line ("\xF0\x9F\x8E\xB5 PromptViewModel: Starting regeneration task for clip '" + clip->name + "'");
        vm->pipeline->regeneration().regenerateAudio (*clip, *metadata);
    });
    cancellables += services.notificationCentre->addObserver (notifications::regenerateMidiClip, [weak = weakSelf.ref()] (const Notification& n) {
        auto* vm = weak.get();
        if (vm == nullptr)
            return;
        const auto* info = n.userInfo.getDynamicObject();
        const auto* clip = info != nullptr ? payloadOf<AudioClip> (info->getProperty ("clip")) : nullptr;
        const auto* metadata = info != nullptr ? payloadOf<GeneratedClipMetadata> (info->getProperty ("metadata")) : nullptr;
        if (clip == nullptr || metadata == nullptr)
        {
            line ("\xE2\x9A\xA0\xEF\xB8\x8F PromptViewModel: Invalid midi regeneration notification");
            // Here the id comes from the clip, so this covers a clip that arrived without its
            // metadata.
            if (clip != nullptr)
                vm->pipeline->regeneration().endWithoutRun (clip->id);
            return;
        }
        vm->pipeline->regeneration().regenerateMidi (*clip, *metadata);
    });
}

} // namespace korimbale
