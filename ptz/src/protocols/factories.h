/*
 * Declares one creator per protocol class, each returning an owning CPtzProtocol pointer;
 * protocol_table.cpp calls them from its index-ordered table. The integer variants it passes are 0
 * to 4 for NewPelcoD, 0 to 5 for NewPelcoP, and 0 or 1 for NewKodicomKRE and NewWisdom. The SE600
 * creators take a type byte, 8B, B9 or B2, which their classes store in frame byte 3.
 */
#pragma once

#include "ptz_protocol.h"

#include <cstdint>
#include <memory>

namespace gyrolo {

using ProtocolPtr = std::unique_ptr<CPtzProtocol>;

// Constructors of the protocol classes; `setting` is the variant or the SE600 type byte where a class has
// one.
ProtocolPtr NewPelcoD(int variant);
ProtocolPtr NewKonlanD();
ProtocolPtr NewTcstdY10D();
ProtocolPtr NewPicaso();
ProtocolPtr NewPelcoP(int variant);
ProtocolPtr NewKonlanP();
ProtocolPtr NewTcstdY10P();
ProtocolPtr NewAbk2001();
ProtocolPtr NewDragon();
ProtocolPtr NewKallaiteDome();
ProtocolPtr NewNanWang();
ProtocolPtr NewHY();
ProtocolPtr NewAcesHN();
ProtocolPtr NewHuaNan();
ProtocolPtr NewKalatal();
ProtocolPtr NewSe300SharpEyes();
ProtocolPtr NewSe600HY(std::uint8_t type);
ProtocolPtr NewSe600PelcoD(std::uint8_t type);
ProtocolPtr NewSe600SharpEyes(std::uint8_t type);
ProtocolPtr NewPico2000();
ProtocolPtr NewVicon();
ProtocolPtr NewXenon();
ProtocolPtr NewKodicomRX();
ProtocolPtr NewKodicomKRE(int variant);
ProtocolPtr NewDemoSpeed();
ProtocolPtr NewSamsung();
ProtocolPtr NewScanDome2();
ProtocolPtr NewSpr9060();
ProtocolPtr NewCcr20G();
ProtocolPtr NewYaAn();
ProtocolPtr NewYinxin();
ProtocolPtr NewLiLing();
ProtocolPtr NewSyyt();
ProtocolPtr NewWisdom(int variant);
ProtocolPtr NewW110Ptz();
ProtocolPtr NewKonyM800CI();
ProtocolPtr NewKonyTmCia();
ProtocolPtr NewPanasonicNew();

} // namespace gyrolo
