#pragma once
// A QR code as a small 24-bit Windows bitmap file, for the templates that
// take pictures (receipts, kitchen tickets, stickers): the smallest code
// that holds the text at the highest error correction, case kept, double-
// byte characters in Kanji mode where the encoder takes them.
#include <string>

// Writes the code of `text` to `path`, `moduleSize` pixels a module side,
// no quiet zone, top row first. False when the text cannot be encoded
// ("NULL returned" goes to the standard output then) or the file cannot be
// written; an existing file is replaced.
bool writeQRCodeBitmap(const char* text, const std::string& path, unsigned moduleSize);
