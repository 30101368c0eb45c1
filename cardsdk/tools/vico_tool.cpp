// vico-tool: checks, lists and unpacks VICO recording files.
//   vico-tool check <file>                 tags, header lengths, checksums and counters
//   vico-tool dump <file>                  one line per record
//   vico-tool extract <file> <m4v> [<wav>] the MPEG-4 elementary stream and the audio as WAV

#include "media/vico_format.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using namespace cadrivo::vico;

namespace {

// One record as WalkFile found it. video, audio and payload point into the loaded file buffer, so
// a Record is only meaningful during its visit. At most one of video and audio is set, and bare
// tags leave both and payload null. The byte after the copied tag stays zero so Dump can print the
// tag with %s.
struct Record {
    std::size_t offset = 0;
    char tag[5] = {};
    const VideoHeader* video = nullptr;
    const AudioHeader* audio = nullptr;
    const std::uint8_t* payload = nullptr;
    std::size_t length = 0;
};

// Holds the structural problems WalkFile found and whether it reached a VEND tag.
struct Walk {
    std::vector<std::string> problems;
    bool closed = false;
};

// Calls visit for every record; problems of structure end the walk.
Walk WalkFile(const std::vector<std::uint8_t>& file, const std::function<void(const Record&)>& visit) {
    Walk walk;
    auto problem = [&](std::size_t at, const std::string& what) {
        walk.problems.push_back("offset " + std::to_string(at) + ": " + what);
    };
    // Without a full file header that starts with the file tag, nothing else is read.
    if (file.size() < kFileHeaderSize || !IsTag(file.data(), kFileTag)) {
        problem(0, "not a VICO file");
        return walk;
    }
    // Only the first nonzero header byte is reported, and the walk still goes on.
    for (std::size_t i = kTagSize; i < kFileHeaderSize; ++i) {
        if (file[i] != 0) {
            problem(i, "file header not zero");
            break;
        }
    }
    std::size_t at = kFileHeaderSize;
    while (at < file.size()) {
        if (file.size() - at < kTagSize) {
            problem(at, "truncated tag");
            return walk;
        }
        Record r;
        r.offset = at;
        std::memcpy(r.tag, file.data() + at, kTagSize);
        const std::uint8_t* body = file.data() + at + kTagSize;
        const std::size_t left = file.size() - at - kTagSize;
        if (IsTag(r.tag, kVideoTag)) {
            if (left < sizeof(VideoHeader)) {
                problem(at, "truncated video header");
                return walk;
            }
            r.video = reinterpret_cast<const VideoHeader*>(body);
            r.length = r.video->length;
            // left is at least the header size here, so the subtraction cannot wrap; the payload
            // must fit in what follows the header.
            if (r.length > left - sizeof(VideoHeader)) {
                problem(at, "video payload beyond the end of the file");
                return walk;
            }
            r.payload = body + sizeof(VideoHeader);
            at += kVideoRecordOverhead + r.length;
        } else if (IsTag(r.tag, kAudioTag)) {
            if (left < sizeof(AudioHeader)) {
                problem(at, "truncated audio header");
                return walk;
            }
            r.audio = reinterpret_cast<const AudioHeader*>(body);
            r.length = r.audio->length;
            // Besides fitting in the file, an audio payload must be exactly kAudioPayloadSize
            // bytes.
            if (r.length != kAudioPayloadSize || r.length > left - sizeof(AudioHeader)) {
                problem(at, "audio payload length " + std::to_string(r.length));
                return walk;
            }
            r.payload = body + sizeof(AudioHeader);
            at += kAudioRecordOverhead + r.length;
        } else if (IsTag(r.tag, kSegmentEndTag)) {
            at += kTagSize;
        } else if (IsTag(r.tag, kFileEndTag)) {
            // VEND marks the file closed. Trailing bytes are reported, but the loop keeps parsing
            // them as further records.
            at += kTagSize;
            walk.closed = true;
            if (at != file.size()) {
                problem(at, "bytes after VEND");
            }
        } else {
            problem(at, "unknown tag");
            return walk;
        }
        // Only records that passed every structural check are visited; a failing record returns
        // before its visit.
        visit(r);
    }
    if (!walk.closed) {
        walk.problems.push_back("no VEND: the file was not closed");
    }
    return walk;
}

bool Load(const char* path, std::vector<std::uint8_t>& file) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "vico-tool: cannot read " << path << "\n";
        return false;
    }
    file.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int Check(const std::vector<std::uint8_t>& file) {
    std::vector<std::string> problems;
    // A recording must start with a key frame; segmentStart is true at the file's start and after
    // each VEOS.
    bool segmentStart = true;
    // -1 makes 0 the expected first counter, and a counter of 0 is always accepted. So 0, 1, 2
    // passes, while 0, 1, 3 reports "video counter 3 after 1".
    long long videoCounter = -1, audioCounter = -1;
    std::size_t video = 0, audio = 0, segments = 0;
    const Walk walk = WalkFile(file, [&](const Record& r) {
        const std::string at = "offset " + std::to_string(r.offset) + ": ";
        if (r.video) {
            ++video;
            if (FrameChecksum(r.payload, r.length) != r.video->checksum) {
                problems.push_back(at + "checksum differs");
            }
            // Counters run from 0 per recording; a pre-recorded stretch restarts them at each half.
            if (r.video->counter != 0 && r.video->counter != videoCounter + 1) {
                problems.push_back(at + "video counter " + std::to_string(r.video->counter) + " after " +
                                   std::to_string(videoCounter));
            }
            // Key flag 2 marks a key frame, which Dump prints as "key", and 0 marks a non-key
            // frame; any other value is reported below.
            if (segmentStart && r.video->key != 2) {
                problems.push_back(at + "recording does not start with a key frame");
            }
            if (r.video->key != 0 && r.video->key != 2) {
                problems.push_back(at + "key flag " + std::to_string(r.video->key));
            }
            videoCounter = r.video->counter;
            segmentStart = false;
        } else if (r.audio) {
            ++audio;
            // Audio counters advance by the payload size per record, so with N-byte payloads the
            // sequence 0, N, 2N passes.
            if (r.audio->counter != 0 && r.audio->counter != audioCounter + kAudioPayloadSize) {
                problems.push_back(at + "audio counter " + std::to_string(r.audio->counter) + " after " +
                                   std::to_string(audioCounter));
            }
            // Only 8-bit mono PCM at 8000 samples per second is accepted.
            if (r.audio->formatTag != 1 || r.audio->channels != 1 || r.audio->samplesPerSecond != 8000 ||
                r.audio->bitsPerSample != 8) {
                problems.push_back(at + "audio format");
            }
            audioCounter = r.audio->counter;
        } else if (IsTag(r.tag, kSegmentEndTag)) {
            ++segments;
            segmentStart = true;
            videoCounter = audioCounter = -1;
        }
    });
    // Structural problems are printed before the per-record ones, and the exit status is 1 when
    // either list is non-empty.
    problems.insert(problems.begin(), walk.problems.begin(), walk.problems.end());
    for (const auto& p : problems) {
        std::cout << p << "\n";
    }
    std::cout << video << " video records, " << audio << " audio records, " << segments << " recordings"
              << (problems.empty() ? ", no problems" : "") << "\n";
    return problems.empty() ? 0 : 1;
}

int Dump(const std::vector<std::uint8_t>& file) {
    const Walk walk = WalkFile(file, [](const Record& r) {
        // snprintf cuts off a line longer than the buffer rather than writing past it.
        char line[200];
        if (r.video) {
            const SystemTime& t = r.video->time;
            std::snprintf(line, sizeof line,
                          "%10zu H264 #%-6u %04u-%02u-%02u %02u:%02u:%02u.%03u +%ums %7zu bytes %s %ux%u",
                          r.offset, r.video->counter, t.year, t.month, t.day, t.hour, t.minute, t.second,
                          t.milliseconds, r.video->sincePrevious, r.length, r.video->key == 2 ? "key" : "   ",
                          r.video->width, r.video->height);
        } else if (r.audio) {
            std::snprintf(line, sizeof line, "%10zu VGSM @%-8u +%ums", r.offset, r.audio->counter,
                          r.audio->sincePrevious);
        } else {
            std::snprintf(line, sizeof line, "%10zu %s", r.offset, r.tag);
        }
        std::cout << line << "\n";
    });
    for (const auto& p : walk.problems) {
        std::cout << p << "\n";
    }
    return walk.problems.empty() ? 0 : 1;
}

int Extract(const std::vector<std::uint8_t>& file, const char* videoPath, const char* audioPath) {
    std::vector<std::uint8_t> video, audio;
    const Walk walk = WalkFile(file, [&](const Record& r) {
        // Bare tags carry no payload and are skipped; payloads are appended in file order.
        auto& into = r.video ? video : audio;
        if (r.payload) {
            into.insert(into.end(), r.payload, r.payload + r.length);
        }
    });
    for (const auto& p : walk.problems) {
        std::cerr << p << "\n";
    }
    // The video file is written even when the walk reported problems, holding the payloads
    // gathered up to the first structural one.
    std::ofstream m4v(videoPath, std::ios::binary);
    m4v.write(reinterpret_cast<const char*>(video.data()), std::streamsize(video.size()));
    if (!m4v) {
        std::cerr << "vico-tool: cannot write " << videoPath << "\n";
        return 1;
    }
    if (audioPath != nullptr) {
        const auto size = static_cast<std::uint32_t>(audio.size());
        // The RIFF size counts everything after its first 8 bytes: 36 more header bytes plus the
        // data. For example, 2000 audio bytes give 2036.
        const std::uint32_t riff = 36 + size;
        std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                   ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F,
                                   0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
        // The two computed sizes are copied into the header at offsets 4 and 40.
        std::memcpy(header + 4, &riff, 4);
        std::memcpy(header + 40, &size, 4);
        std::ofstream wav(audioPath, std::ios::binary);
        wav.write(reinterpret_cast<const char*>(header), sizeof header);
        wav.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size()));
        if (!wav) {
            std::cerr << "vico-tool: cannot write " << audioPath << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

// Exit status 2 means bad usage or an unreadable file, while 0 and 1 come from the chosen command.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // extract needs at least the video output path; the WAV path is optional.
    if (argc < 3 || (command != "check" && command != "dump" && command != "extract") ||
        (command == "extract" && argc < 4)) {
        std::cerr
            << "usage: vico-tool check <file> | dump <file> | extract <file> <video.m4v> [<audio.wav>]\n";
        return 2;
    }
    std::vector<std::uint8_t> file;
    if (!Load(argv[2], file)) {
        return 2;
    }
    if (command == "check") {
        return Check(file);
    }
    if (command == "dump") {
        return Dump(file);
    }
    return Extract(file, argv[3], argc > 4 ? argv[4] : nullptr);
}
