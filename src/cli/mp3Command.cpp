// tessark mp3 IN OUT: the MP3 export, at a constant bit rate (by default the one
// the export dialog first selects) or a variable-bit-rate quality.

#include "cli/audioFiles.h"
#include "cli/unattendedPrompts.h"
#include "export/mp3Export.h"

#include <chrono>
#include <map>

namespace {

/// The export's dialog on a terminal: nothing to show while it runs, no one to
/// cancel; the first message it shows becomes the command's failure.
class QuietPort : public Mp3ExportPort {
public:
    void setProgress(int) override {}
    void setStatus(const std::string&) override {}
    // Forwarding keeps the first message in `prompts.firstMessage`, which `run` uses as the
    // failure text when the export fails.
    void showMessage(const std::string& title, const std::string& text) override
    {
        prompts.showMessage(title, text);
    }
    bool askYesNo(const std::string& title, const std::string& text) override
    {
        return prompts.askYesNo(title, text);
    }
    bool takeOneMessage() override { return false; }
    // The steady clock never goes backwards, but its epoch is arbitrary, so only differences
    // between two readings mean anything.
    int64_t nowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    UnattendedPrompts prompts;
};

class Mp3Command : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand("mp3", "Export IN as the MP3 file OUT");
        command->add_option("IN", inPath, "Sound file to read")->required();
        command->add_option("OUT", outPath, "MP3 file to write (replaced)")->required();
        CLI::Option* cbrOption =
            command->add_option("--cbr", cbrKbps, "Constant bit rate in kbit/s (default: the dialog's choice)")
                ->type_name("KBPS");
        // `--vbr` and `--cbr` cannot be given together. Since only 20 to 100 are accepted, a
        // `vbrQuality` of 0 means the option was not given.
        command->add_option("--vbr", vbrQuality, "Variable bit rate of this quality")
            ->type_name("20|40|60|80|100")
            ->check(CLI::IsMember({20, 40, 60, 80, 100}))
            ->excludes(cbrOption);
        command->add_option("--channels", channelName, "Channels (default: all for stereo, mono for mono)")
            ->type_name("mono|stereo|left|right|all")
            ->check(CLI::IsMember({"mono", "stereo", "left", "right", "all"}, CLI::ignore_case));
        command->add_flag("--downmix", downmix, "Allow the encoder to mix stereo down");
        command->add_flag("--intensity", intensity, "Allow joint stereo coding");
        return command;
    }

    int run(const CliGlobals&, CliStreams&) override
    {
        static const std::map<std::string, Mp3Channels> kChannels = {
            {"mono", Mp3Channels::Mono}, {"stereo", Mp3Channels::Stereo}, {"left", Mp3Channels::Left},
            {"right", Mp3Channels::Right}, {"all", Mp3Channels::All}};
        Mp3ExportSettings settings;
        std::string name = channelName;
        // Lowercasing matches the case-insensitive check on `--channels`, so `at()` finds every
        // name the parser accepts. For example, "Left" becomes "left". An empty name means the
        // option was absent and selects All.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        settings.channels = name.empty() ? Mp3Channels::All : kChannels.at(name);
        settings.allowDownmix = downmix;
        settings.allowIntensity = intensity;
        settings.vbr = vbrQuality != 0;
        settings.vbrQuality = vbrQuality;

        {
            // The input's rate and channels decide the formats on offer; an input that
            // does not open is left to the export, which says why.
            AudioHandle probe(AudioObjectOpen(inPath.c_str()));
            // The format is chosen only when the probe opens without error. Otherwise `settings`
            // keeps its default CBR format, and the export reports the open failure itself.
            if (probe.get() && AudioObjectGetError(probe.get()) == 0)
                chooseFormat(static_cast<int>(AudioObjectGetRate(probe.get())), AudioObjectGetChannels(probe.get()),
                             settings);
        }
        QuietPort port;
        // Any nonzero result is a failure. Its text is the first message the export showed, or a
        // generic one if it showed none.
        if (CMp3Export::run(inPath, outPath, settings, port) != 0) {
            const std::string& message = port.prompts.firstMessage;
            throw CommandFailure{message.empty() ? "MP3 export failed" : message};
        }
        return 0;
    }

private:
    // Throws when the encoder offers no formats for this rate and channel setup, even for VBR. VBR
    // then returns without picking a CBR format. With no `--cbr`, the dialog's preselected entry
    // is used. Otherwise the match on bits per second must be exact: `--cbr 128` matches a bitRate
    // of 128000. If nothing matches, the failure lists every offered rate in kbit/s, for example
    // "offered: 64, 128".
    void chooseFormat(int rate, int channels, Mp3ExportSettings& settings) const
    {
        CMp3Export::CbrList list;
        if (!CMp3Export::cbrList(rate, channels, settings.channels, &list))
            throw CommandFailure{"the MP3 encoder takes no input at " + std::to_string(rate) + " Hz"};
        if (settings.vbr) return;
        if (cbrKbps == 0) {
            settings.cbrFormat = list.formats[static_cast<size_t>(list.selected)];
            return;
        }
        std::string offered;
        for (const Mp3EncFormat& f : list.formats) {
            if (f.bitRate == cbrKbps * 1000) {
                settings.cbrFormat = f;
                return;
            }
            offered += (offered.empty() ? "" : ", ") + std::to_string(f.bitRate / 1000);
        }
        throw CommandFailure{"no " + std::to_string(cbrKbps) + " kbps format for this input; offered: " + offered};
    }

    std::string inPath;
    std::string outPath;
    // Stays 0 when `--cbr` is not given, which means the dialog's choice is used.
    int cbrKbps = 0;
    int vbrQuality = 0;
    std::string channelName;
    bool downmix = false;
    bool intensity = false;
};

} // namespace

std::unique_ptr<Command> makeMp3Command() { return std::make_unique<Mp3Command>(); }
