// tessark info FILE: the type and format of a sound file, one "key: value" a line.

#include "cli/audioFiles.h"
#include "utils/timePositions.h"

#include <ostream>

namespace {

// A sample size of 5 is reported as "float" whatever the style says. Otherwise the style code
// alone picks the name, and any code not listed gives "unknown".
const char* styleName(int sampleSize, int style)
{
    if (sampleSize == 5) return "float";
    switch (style) {
    case kStyleUnsigned: return "unsigned";
    case kStyleSigned: return "signed";
    case kStyleULaw: return "u-law";
    case kStyleALaw: return "a-law";
    default: return "unknown";
    }
}

class InfoCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand("info", "Show the type and format of a sound file");
        command->add_option("FILE", path, "Sound file")->required();
        input.addTo(*command);
        return command;
    }

    int run(const CliGlobals&, CliStreams& streams) override
    {
        const AudioHandle file = input.open(path);
        const AudioObject* object = file.get();
        const int sampleSize = AudioObjectGetSampleSize(object);
        std::ostream& out = streams.out;
        out << "type: " << fileTypeName(AudioObjectGetFileType(object)) << "\n";
        // The cast prints the rate as a whole number, with no decimal point.
        out << "rate: " << static_cast<long long>(AudioObjectGetRate(object)) << "\n";
        out << "channels: " << AudioObjectGetChannels(object) << "\n";
        // Size 5 marks 32-bit float samples: four bytes each.
        out << "sample_size: " << (sampleSize == 5 ? 4 : sampleSize) << "\n";
        out << "style: " << styleName(sampleSize, AudioObjectGetStyle(object)) << "\n";
        out << "frames: " << AudioObjectGetFrameCount(object) << "\n";
        out << "duration: " << timeTextTenths(AudioObjectGetDuration(object)) << "\n";
        // Only MP3 files get a bitrate line. Its value is whatever the object's user value holds,
        // and it stays 0 if that call sets nothing.
        if (AudioObjectGetFileType(object) == kFileTypeMp3) {
            int32_t bitrate = 0;
            AudioObjectGetUserValue(object, &bitrate);
            out << "bitrate: " << bitrate << "\n";
        }
        return 0;
    }

private:
    std::string path;
    InputOptions input;
};

} // namespace

std::unique_ptr<Command> makeInfoCommand() { return std::make_unique<InfoCommand>(); }
