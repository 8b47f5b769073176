#pragma once

// Built-in keys and addresses. Files written by every build depend on these
// values: changing one makes existing user data unreadable.

// Pass phrase whose HAVAL digest keys PrepareKey.
inline constexpr char16_t kPrepareKeyPassPhrase[] = u"+k7w:35q";
// PrepareKey's fixed IV: byte i (0 to 15) is this base plus i. Chosen once as
// 0x4A; it is part of the stored form of every keyed table.
inline constexpr unsigned char kPrepareKeyIvBase = 0x4A;

// Password every installation starts with, until the user changes it.
inline constexpr char16_t kFactoryPassword[] = u"970153";
// Server base address for web links and updates, until there is a real server.
inline constexpr char16_t kServerBaseAddress[] = u"http://127.0.0.1:8080";
