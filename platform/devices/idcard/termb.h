// The "国腾" reader library: the card is read once, then taken field by field as GBK text.
#pragma once

namespace zv::termb {

// 1: the port (1-16 serial, 1001-1006 USB) has a reader and is open.
int InitComm(int port);
// 1: a card lies on the reader.
int Authenticate();
// 1: the card was read (and its photo written to zp.bmp in the reader's photo folder).
int Read_Content(int what);
// Each getter writes the field of the card last read as GBK bytes into `buffer`, at most `length`
// of them, cut before a character that would not fit; the rest of the buffer is left as it is.
// Non-zero when the card was read and the field is not empty.
int GetPeopleName(char* buffer, int length);
int GetPeopleSex(char* buffer, int length);
int GetPeopleNation(char* buffer, int length);
int GetPeopleBirthday(char* buffer, int length);
int GetPeopleAddress(char* buffer, int length);
int GetPeopleIDCode(char* buffer, int length);
int GetDepartment(char* buffer, int length);
int GetStartDate(char* buffer, int length);
int GetEndDate(char* buffer, int length);
int CloseComm();

} // namespace zv::termb
