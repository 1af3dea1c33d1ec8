#pragma once
// Page layouts of the client's printing designers: the shop's bar-code
// label sheet and named envelope layouts. Colours are colour values of the
// window system; fonts are the client's serialized font descriptions, kept
// as bytes; positions and sizes are in millimetres.
#include <cstdint>

#include "schema/fields.h"

// The shop's one bar-code label layout: a sheet of cells, and in each a bar
// code, a picture and up to eleven text elements.
struct BarcodeSetup {
  const char* barcode = "";
  std::int32_t barcodeColor = 0;
  dbArray<signed char> barcodeFont;
  std::int16_t height = 0;
  std::int8_t code = 0;  // symbology, an index into the designer's list
  bool display = false;
  double horizontal = 0.0;
  double vertical = 0.0;
  double string1H = 0.0;
  double string1V = 0.0;
  std::int32_t string1Color = 0;
  dbArray<signed char> string1Font;
  double string2H = 0.0;
  double string2V = 0.0;
  std::int32_t string2Color = 0;
  dbArray<signed char> string2Font;
  double string3H = 0.0;
  double string3V = 0.0;
  std::int32_t string3Color = 0;
  dbArray<signed char> string3Font;
  std::int8_t pageSize = 0;  // paper size, an index (8 = custom)
  double pageHeight = 0.0;
  double pageWidth = 0.0;
  std::int16_t pageNo = 0;
  double top = 0.0;
  double left = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  double cellHeight = 0.0;
  double cellWidth = 0.0;
  std::int16_t col = 0;
  std::int16_t row = 0;
  bool printBarcode = false;
  bool printString = false;
  std::int8_t version = 0;
  std::int32_t oid = 0;
  bool printPrice = false;
  const char* string1 = "";
  const char* string2 = "";
  const char* string3 = "";
  std::int32_t printer = 0;      // index into the client's printer list
  double space3 = 0.0;           // line spacing of text element 3
  std::int8_t barcodeAlign = 0;  // index into the designer's alignment list
  std::int8_t type = 0;
  std::int16_t imageTop = 0;
  std::int16_t imageLeft = 0;
  dbArray<signed char> image;
  const char* string4 = "";  // free texts 4 to 8
  double string4H = 0.0;
  double string4V = 0.0;
  std::int32_t string4Color = 0;
  dbArray<signed char> string4Font;
  const char* string5 = "";
  double string5H = 0.0;
  double string5V = 0.0;
  std::int32_t string5Color = 0;
  dbArray<signed char> string5Font;
  const char* string6 = "";
  double string6H = 0.0;
  double string6V = 0.0;
  std::int32_t string6Color = 0;
  dbArray<signed char> string6Font;
  const char* string7 = "";
  double string7H = 0.0;
  double string7V = 0.0;
  std::int32_t string7Color = 0;
  dbArray<signed char> string7Font;
  const char* string8 = "";
  double string8H = 0.0;
  double string8V = 0.0;
  std::int32_t string8Color = 0;
  dbArray<signed char> string8Font;
  const char* id = "";  // caption before the product number
  double idH = 0.0;
  double idV = 0.0;
  std::int32_t idColor = 0;
  dbArray<signed char> idFont;
  const char* price = "";  // caption before the price
  double priceH = 0.0;
  double priceV = 0.0;
  std::int32_t priceColor = 0;
  dbArray<signed char> priceFont;
  const char* cost = "";  // caption before the cost in price-code letters
  double costH = 0.0;
  double costV = 0.0;
  std::int32_t costColor = 0;
  dbArray<signed char> costFont;
  bool printBarcodeValue = false;
  std::int16_t len = 0;  // character count setting of the designer

  static dbTableDescriptor dbDescriptor;
};

// A named envelope layout. Registered only: nothing reads or writes it.
struct EnvelopeSetup {
  const char* name = "";
  const char* title = "";  // sender block (several lines)
  const char* head = "";   // before the contact person's name
  const char* tail = "";   // after the contact person's name
  float pageHeight = 0.0f;
  float pageWidth = 0.0f;
  std::int16_t titleLeft = 0;
  std::int16_t titleTop = 0;
  std::int32_t titleColor = 0;
  std::int16_t companyNameLeft = 0;
  std::int16_t companyNameTop = 0;
  std::int32_t companyNameColor = 0;
  std::int16_t address1Left = 0;
  std::int16_t address1Top = 0;
  std::int32_t address1Color = 0;
  std::int16_t address2Left = 0;
  std::int16_t address2Top = 0;
  std::int16_t address3Left = 0;
  std::int16_t address3Top = 0;
  std::int16_t address4Left = 0;
  std::int16_t address4Top = 0;
  std::int16_t attentionLeft = 0;
  std::int16_t attentionTop = 0;
  std::int32_t attentionColor = 0;
  std::int16_t imageTop = 0;
  std::int32_t imageLeft = 0;  // int4, while every other position is int2
  std::int16_t image2Top = 0;
  std::int16_t image2Left = 0;
  bool vertical = false;  // portrait (false: landscape)
  dbArray<signed char> titleFont;
  dbArray<signed char> companyNameFont;
  dbArray<signed char> address1Font;
  dbArray<signed char> attentionFont;
  dbArray<signed char> image2;
  dbArray<signed char> image1;
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};
