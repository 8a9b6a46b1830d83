#pragma once
// The results page's progress line in the room it has: the figures and, while the disk does not
// answer, the message that says so. The message is what the user must read: it is never cut.

#include <QString>

class QFontMetrics;

inline constexpr char16_t kProgressLineJoin[] = u" – ";

// The whole line when it fits in `width` pixels; else the figures shortened in their middle (their
// start and the percentage stay); else the message alone. Without a message, the figures shortened
// at their end.
QString FittedProgressLine(const QString& figures, const QString& message, const QFontMetrics& metrics, int width);

// The width the whole line takes.
int ProgressLineWidth(const QString& figures, const QString& message, const QFontMetrics& metrics);
