#pragma once

#include "FormatModule.h"

// Data checks of the text modules: a text file ends where its bytes stop reading as text.
data_check_t data_check_txt(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery);
// The same, but an HTML file ends right after its closing tag.
data_check_t data_check_html(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery);
// An XML file with a UTF-8 byte-order mark.
data_check_t data_check_xml_utf8(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery);
// Lines of hexadecimal digits.
data_check_t data_check_ttd(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery);
