/*
 * Takes one job from its input to a finished output file and turns the outcome, good or bad, into
 * a JobReport. The source is opened first because its sample rate sets up both the plug-in and the
 * output; then the plug-in is configured, the output is made and the stream is run. The report is
 * filled in along the way, so after a failure it still holds what was known by then.
 */
#include "host/render/job.h"

#include <exception>
#include <memory>

#include "host/render/audio_output.h"
#include "host/render/audio_source.h"
#include "host/render/guitar_riff.h"
#include "host/render/plugin_channels.h"
#include "host/render/plugin_controls.h"
#include "host/render/render_error.h"

namespace render {

namespace {

// Serves both as the source's name and, in runJob(), as the name reported before the source
// exists.
constexpr const char* kRiffName = "built-in riff";

void render(const JobContext& context, const Job& job, const ProgressReport& progress,
            const std::function<void(const std::string&)>& warn, JobReport& report) {
    const Options& o = context.options;
    std::unique_ptr<AudioSource> source =
        job.input.empty() ? memorySource(context.riff, o.riffRate, kRiffName)
                          : openSoundFile(job.input, o.inputChannels);
    setText(report.source, source->name());

    auto plugin = makeInstance(context.library);
    plugin->setSampleRate(static_cast<float>(source->sampleRate()));
    plugin->setBlockSize(o.blockSize);
    // Precedes applySettings(), so that the user's settings are laid over the chosen program. At
    // -1 the plug-in stays on its start program.
    if (job.program >= 0) plugin->setProgram(job.program);
    applySettings(*plugin, o.settings);
    if (!context.programNames.empty()) {
        report.program = plugin->program();
        // The number comes from the plug-in and may lie outside the list; the report then has the
        // number without a name.
        if (report.program >= 0 && report.program < static_cast<int>(context.programNames.size()))
            setText(report.programName, context.programNames[report.program]);
    }
    setText(report.settings, settingsLine(*plugin));

    // Everything the user asked for has been checked; only now is a file made.
    OutputPlan plan;
    plan.target = job.output;
    plan.temporary = job.temporary;
    plan.container = context.format.container;
    plan.format = context.format.sampleFormat;
    plan.dither = o.dither;
    plan.sampleRate = source->sampleRate();
    plan.channels = o.monoOutput ? 1 : 2;
    plan.expectedFrames = source->knownFrames();
    OutputFile output(plan);
    report.sampleRate = plan.sampleRate;
    report.channels = plan.channels;
    // Files are quoted in warnings, while the riff reads as "the built-in riff".
    const std::string sourceName =
        job.input.empty() ? "the " + source->name() : "'" + source->name() + "'";
    for (const std::string& line :
         unfedInputWarnings(plugin->effect()->numInputs, source->channels(), sourceName))
        warn(line);

    StreamPlan stream;
    stream.blockSize = o.blockSize;
    stream.compensate = o.compensate;
    stream.outputChannels = o.outputChannels;
    stream.fileChannels = plan.channels;
    plugin->resume();
    report.result = renderStream(*plugin, *source, stream, output, progress);
    plugin->suspend();
    plugin->close();
    // Reached only if the whole stream was rendered without an exception.
    output.commit();
    report.clipped = output.clipped();

    const std::string ended = source->endWarning();
    if (!ended.empty()) warn(ended);
    if (report.result.rightDiffered > 0)
        warn("'" + job.output + "': the plug-in's right output differed from its left in " +
             std::to_string(report.result.rightDiffered) +
             " samples; --mono wrote the left one only");
}

}  // namespace

JobReport runJob(const JobContext& context, const Job& job, const ProgressReport& progress,
                 const std::function<void(const std::string&)>& warn) {
    JobReport report;
    // Set before the source is opened, so that a report on an input that cannot be opened still
    // names it. render() replaces it with the source's own name.
    setText(report.source, job.input.empty() ? kRiffName : job.input);
    try {
        render(context, job, progress, warn, report);
        report.status = kExitOk;
    } catch (const RenderError& e) {
        // A RenderError brings the exit status it leads to; other standard exceptions get
        // kExitFailure. Either message is cut to the 511 characters the field can hold.
        report.status = e.exitStatus;
        setText(report.message, e.what());
    } catch (const std::exception& e) {
        report.status = kExitFailure;
        setText(report.message, e.what());
    }
    return report;
}

}  // namespace render
