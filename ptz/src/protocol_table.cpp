/*
 * Lists the 52 protocols in index order, each with a display name and a creator, and builds ready
 * protocol objects from an index. An entry's position is the index that the exported
 * GetProtocolName and SetupPtz use, so reordering or inserting entries changes which protocol an
 * index selects. Variant classes share one creator with distinct arguments, such as NewPelcoD(0)
 * to NewPelcoD(4).
 */
#include "protocol_table.h"

#include "protocols/factories.h"

namespace gyrolo {
namespace {

struct ProtocolEntry {
    const char* name;
    ProtocolPtr (*create)();
};

// The array is sized by kProtocolCount, so one entry too many fails to compile, while too few
// would leave trailing entries with a null name and creator. Captureless lambdas convert to the
// create function pointer, which lets them sit in this constexpr table.
constexpr ProtocolEntry kProtocols[kProtocolCount] = {
    {"Pelco_D",
     [] {
         return NewPelcoD(0);
     }},
    {"Pelco_D_1",
     [] {
         return NewPelcoD(1);
     }},
    {"Pelco_D_2",
     [] {
         return NewPelcoD(2);
     }},
    {"Pelco_D_3",
     [] {
         return NewPelcoD(3);
     }},
    {"Pelco_D_4",
     [] {
         return NewPelcoD(4);
     }},
    {"Pelco_P",
     [] {
         return NewPelcoP(0);
     }},
    {"Pelco_P_1",
     [] {
         return NewPelcoP(1);
     }},
    {"Pelco_P_2",
     [] {
         return NewPelcoP(2);
     }},
    {"Pelco_P_3",
     [] {
         return NewPelcoP(3);
     }},
    {"Pelco_P_4",
     [] {
         return NewPelcoP(4);
     }},
    {"Pelco_P_5",
     [] {
         return NewPelcoP(5);
     }},
    {"SYYT", NewSyyt},
    {"Xenon", NewXenon},
    {"Pico2000", NewPico2000},
    {"Picaso", NewPicaso},
    {"Kodicom_RX", NewKodicomRX},
    {"Kodicom_KRE",
     [] {
         return NewKodicomKRE(0);
     }},
    {"KRE_301RX",
     [] {
         return NewKodicomKRE(1);
     }},
    {"Kalatal", NewKalatal},
    {"Vicon", NewVicon},
    {"ScanDome_II", NewScanDome2},
    {"ABK2001", NewAbk2001},
    {"ACES-HN", NewAcesHN},
    {"Panasonic_new", NewPanasonicNew},
    {"Dragon", NewDragon},
    {"HY", NewHY},
    {"Kallaite Dome", NewKallaiteDome},
    {"SE300-SHARPEYES", NewSe300SharpEyes},
    {"SE600-HY",
     [] {
         // The plain SE600 variants pass type byte 8B; the S1 variants pass B9 for HY but B2 for
         // PelcoD and SharpEyes.
         return NewSe600HY(0x8B);
     }},
    {"SE600S1-HY",
     [] {
         return NewSe600HY(0xB9);
     }},
    {"SE600-PelcoD",
     [] {
         return NewSe600PelcoD(0x8B);
     }},
    {"SE600S1-PelcoD",
     [] {
         return NewSe600PelcoD(0xB2);
     }},
    {"SE600-SHARPEYES",
     [] {
         return NewSe600SharpEyes(0x8B);
     }},
    {"SE600S1-SHARPEYES",
     [] {
         return NewSe600SharpEyes(0xB2);
     }},
    {"SPR9060", NewSpr9060},
    {"Tcstd-Y10D", NewTcstdY10D},
    {"Tcstd-Y10P", NewTcstdY10P},
    {"Wisdom",
     [] {
         return NewWisdom(0);
     }},
    {"Wisdom_1",
     [] {
         return NewWisdom(1);
     }},
    {"W110-PTZ", NewW110Ptz},
    {"KONY-M800CI", NewKonyM800CI},
    {"KONY-TM-CIA", NewKonyTmCia},
    {"NanWang", NewNanWang},
    {"YaAn", NewYaAn},
    {"DemoSpeed", NewDemoSpeed},
    {"Samsung", NewSamsung},
    {"Yinxin", NewYinxin},
    {"Konlan_D", NewKonlanD},
    {"Konlan_P", NewKonlanP},
    {"CCR-20G", NewCcr20G},
    {"LiLing", NewLiLing},
    {"HuaNan", NewHuaNan},
};

} // namespace

const char* ProtocolName(int index) {
    return index >= 0 && index < kProtocolCount ? kProtocols[index].name : nullptr;
}

std::unique_ptr<CPtzProtocol> CreateProtocol(unsigned index, int comPort, int baudRate,
                                             std::optional<std::uint8_t> address) {
    // The index is unsigned, so this one test rejects both ends; SetupPtz passes its argument
    // straight through.
    if (index >= static_cast<unsigned>(kProtocolCount))
        return nullptr;
    auto protocol = kProtocols[index].create();
    // Binding precedes StartResending, so the object already has its port, rate and address when
    // resending begins.
    protocol->Bind(comPort, baudRate, address);
    protocol->StartResending();
    return protocol;
}

} // namespace gyrolo
