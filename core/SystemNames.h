// How the run's names reach Windows and the system's texts come back,
// chosen once from the block's encoding and the platform. The run's texts
// (every name of the block, and what the run takes from the system to log
// or show beside them) are in the block's encoding; core/NameCalls makes
// the calls with the form of a name that SystemName gives.
#ifndef TVUN_CORE_SYSTEMNAMES_H
#define TVUN_CORE_SYSTEMNAMES_H

#include <stdint.h>
#include <windows.h>

#include "core/ByteBuffer.h"

// An ANSI block (and any run before its block is read): the ...A calls,
// the bytes as they are. A UTF-8 block on NT: the ...W calls, the name
// converted from UTF-8. A UTF-8 block on the 95 family: the ...A calls,
// the name converted to the ANSI code page. Asks the platform once.
void ChooseNameCalls(uint8_t utf8Block);
// 1 when the run's texts are UTF-8.
uint8_t TextsAreUtf8();
// 1 when the calls chosen are the ...W ones.
uint8_t CallsAreWide();

enum NameKind {
    // A path: one of more characters than the plain form holds goes to the
    // wide calls as \\?\X:\... or \\?\UNC\server\share\..., when it is
    // fully qualified.
    PathName,
    // A registry key's or value's name.
    PlainName,
    // A text shown, or the lock's name: what the code page lacks is shown
    // as the conversion's replacement, never refused.
    LenientText
};

// One name in the form of the chosen call: Wide for a ...W call, else Ansi
// for a ...A call.
class SystemName {
public:
    SystemName();
    ~SystemName();
    SystemName(const SystemName&) = delete;
    SystemName& operator=(const SystemName&) = delete;

    // 0 when the name has no such form (bytes that are not UTF-8, or a
    // character that the ANSI code page lacks: no best fit is ever taken);
    // the last error then says why (ERROR_NO_UNICODE_TRANSLATION), and the
    // name must not be handed to Windows. The ANSI form of an ANSI block
    // is text itself, which must outlive the call.
    uint8_t Take(const char* text, NameKind kind);

    const char* Ansi;
    const WCHAR* Wide;

private:
    HGLOBAL handle_;
};

// ERROR_SUCCESS when the name has a form for the calls, else why not.
DWORD NameError(const char* text, NameKind kind);

// A text from the system in the run's encoding: for an ANSI block the
// ANSI form as it is; for a UTF-8 block the wide form when it is given and
// not empty, else the ANSI form converted.
void TakeSystemText(const char* ansi, const WCHAR* wide, ByteBuffer& text);

// The system's text for a Windows error in the run's encoding, without the
// line break it ends with; empty when there is none.
void TakeErrorText(DWORD error, ByteBuffer& text);

#endif
