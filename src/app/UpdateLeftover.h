#pragma once

#include "messages/core/UpdateNotice.h"

#include <QString>

// Earlier versions downloaded updates into user folder + "Update/" and, at the next
// start, handed "Update/Update.dat" to an installer that no Linux build ships. Such
// a leftover is removed, with whatever the downloads left beside it, and the user is
// told once how updates come now. Returns that message; empty when no update was
// waiting (a folder of cancelled downloads goes without a word).
QString RetireDownloadedUpdate(const QString& userFolder, const UpdateNoticeInput& install,
                               const UpdateTexts& text);
