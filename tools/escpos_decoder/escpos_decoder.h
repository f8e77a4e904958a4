#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo {

// Turns ESC/POS bytes, as a receipt printer receives them, into text that
// people can read and compare: one line per printed line.
//
// A printed line is made of segments; each segment shows its style in
// brackets, then its text:
//   [C B 2x2] VELMO FAST FOOD        centred, bold, double width and height
//   [L]                              an empty line in the normal style
//   [L @0] | [L @92] 450.00 DZD | [R @436] 900.00 DZD
//                                    a row: each column's start in dots
// Alignment is L, C or R; B is bold; WxH appears when the character size is
// not 1x1; @n is the absolute position set by ESC $ (shown when a line has
// several segments or starts elsewhere than 0). Text is ISO-8859-1; other
// control bytes show as <0xNN>.
//
// Commands that print nothing get a line of their own in angle brackets:
// <init> (ESC @), <feed n> (ESC d n), <cut> (GS V 0/48), <partial cut>,
// <status request n> (DLE EOT n), and <ESC 0xNN>-style markers for commands
// this decoder does not know. A bare LF is an empty line. Bytes after the
// last LF end with <no LF>; a command cut short ends with <truncated ...>.
QStringList decodeEscPosLines(const QByteArray &bytes);

// The same lines joined with "\n", with a final "\n" when not empty.
QString decodeEscPos(const QByteArray &bytes);

} // namespace velmo
