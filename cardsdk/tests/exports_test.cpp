// The library shows exactly its C interface.

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Lists the library's defined dynamic symbols with nm and compares them, as sorted lists, with the
// names below, so a symbol added to or dropped from the library fails the test, as does a name
// left off this list.
TEST(Exports, ExactlyTheFiftyFourFunctions) {
    const std::vector<std::string> expected = {"AdjustMotionDetectPrecision",
                                               "AdvancedUsage",
                                               "CloseChannel",
                                               "CloseRecordingFile",
                                               "DisableExcluPreview",
                                               "EnableAudioRender",
                                               "EnableNoiseFilter",
                                               "EraseRecordingStatus",
                                               "ExclusivePreviewStart",
                                               "ExclusivePreviewStop",
                                               "FetchVideoFrame",
                                               "FlushRecordingFile",
                                               "GetAudioVolume",
                                               "GetCadrivoDWORD",
                                               "GetChannelParams",
                                               "GetRecordingFilePos",
                                               "GetSDKVersion",
                                               "GetTotalCards",
                                               "GetTotalChannels",
                                               "GetVideoColor",
                                               "GetVideoSize",
                                               "InitializeResourceEx",
                                               "InsideStrm",
                                               "OpenChannel",
                                               "OpenRecordingFile",
                                               "PushDateInCapture",
                                               "PushTimeInCapture",
                                               "PushTitleInCapture",
                                               "PushinPreRecordingData",
                                               "RegisterMessageNotifyHWND",
                                               "ReleaseResourceEx",
                                               "SetAudioVolume",
                                               "SetChannelParams",
                                               "SetDateFormat",
                                               "SetMP4Parameters",
                                               "SetRealtimeDegree",
                                               "SetVideoColor",
                                               "SetVideoSize",
                                               "SetupMotionDetection",
                                               "ShowRecordingStatus",
                                               "SnapPicture",
                                               "StartDsp",
                                               "StartMotionDetection",
                                               "StartNetServer",
                                               "StartPreRecording",
                                               "StartPreview",
                                               "StartRecord",
                                               "StopDsp",
                                               "StopMotionDetection",
                                               "StopNetServer",
                                               "StopPreRecording",
                                               "StopPreview",
                                               "StopRecord",
                                               "VideoIsLost"};
    // Guards the list itself: adding or removing a name here without changing the count of
    // fifty-four fails before nm runs.
    ASSERT_EQ(expected.size(), 54u);
    std::vector<std::string> exported;
    // CADRIVO_LIBRARY is a string literal macro pasted onto the command, naming the file nm reads;
    // popen gives a null stream only when the pipe or the process cannot be made.
    std::FILE* nm = popen("nm -D --defined-only " CADRIVO_LIBRARY, "r");
    ASSERT_NE(nm, nullptr);
    char line[512];
    // Each line of nm output holds an address, a symbol kind and the name.
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        char kind[8], name[400];
        // The address is skipped by the assignment-suppressed %*s, and only lines where both kind
        // and name were read are kept; the kind is not checked, so defined symbols of any kind
        // count, data as well as functions.
        if (std::sscanf(line, "%*s %7s %399s", kind, name) == 2) {
            exported.push_back(name);
        }
    }
    // pclose returns nm's exit status, so a failure of nm, such as an unreadable library file,
    // fails the test instead of comparing an empty list.
    ASSERT_EQ(pclose(nm), 0);
    // Sorting both sides makes the comparison independent of nm's order and of this list's order,
    // and EXPECT_EQ then prints both vectors so a missing or extra name shows.
    std::sort(exported.begin(), exported.end());
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(exported, sorted);
}

} // namespace
