/*
 * Fills printf-like formats from typed arguments and looks up interface texts by key. FormatText
 * walks the format once, copies plain characters and hands numbers to NumberText, which rebuilds a
 * conversion that fits the value's real type. The Tr functions fetch the text from NSLanguage, and
 * TrFormat passes it on to FormatText.
 */
#include "LocalizedText.h"

#include "NSLanguage.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// The length letters of the format are dropped and "ll" is put in, because the value is always
// passed as a long long: "%03ld" with 7 becomes "%03lld" and gives "007". A text argument counts
// as 0, and a result over 63 characters is cut to fit the buffer.
std::string NumberText(const std::string& spec, char conversion, const FormatArgument& argument) {
  char buffer[64];
  if (conversion == 'f' || conversion == 'g' || conversion == 'e') {
    double value = 0;
    if (const double* number = std::get_if<double>(&argument)) value = *number;
    else if (const int64_t* whole = std::get_if<int64_t>(&argument)) value = static_cast<double>(*whole);
    std::snprintf(buffer, sizeof buffer, ("%" + spec + conversion).c_str(), value);
    return buffer;
  }
  long long value = 0;
  // A double loses its fraction here, so 2.9 prints as 2.
  if (const int64_t* whole = std::get_if<int64_t>(&argument)) value = *whole;
  else if (const double* number = std::get_if<double>(&argument)) value = static_cast<long long>(*number);
  if (conversion == 'u') std::snprintf(buffer, sizeof buffer, ("%" + spec + "llu").c_str(),
                                       static_cast<unsigned long long>(value));
  else std::snprintf(buffer, sizeof buffer, ("%" + spec + "lld").c_str(), value);
  return buffer;
}

}  // namespace

std::string FormatText(const std::string& format, std::initializer_list<FormatArgument> arguments) {
  std::vector<FormatArgument> values(arguments);
  size_t next = 0;
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // A literal percent sign has to be doubled in the tables: in "100% done" the space would be
    // read as a flag and the "d" as a conversion.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, width and precision (digits, '.', '-', '+', ' ', '0'), then length letters.
    size_t j = i + 1;
    std::string spec;
    while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '.' ||
                                 format[j] == '-' || format[j] == '+' || format[j] == ' '))
      spec += format[j++];
    while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q' || format[j] == 'z')) ++j;
    // An unfinished placeholder at the end, as in "50%", is copied as it stands.
    if (j >= format.size()) {
      out += format.substr(i);
      break;
    }
    const char conversion = format[j];
    const FormatArgument* argument = next < values.size() ? &values[next] : nullptr;
    if (conversion == '@' || conversion == 's') {
      if (argument) {
        if (const std::string* text = std::get_if<std::string>(argument)) out += *text;
        else out += NumberText("", std::holds_alternative<double>(*argument) ? 'f' : 'd', *argument);
      }
      // Counted even when the arguments have run out, which only leaves this placeholder empty.
      ++next;
    } else if (std::string("dDiuUfFeEgG").find(conversion) != std::string::npos) {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(conversion)));
      if (argument) out += NumberText(spec, lower, *argument);
      ++next;
    } else {
      // An unknown conversion is copied unchanged and uses up no argument.
      out += format.substr(i, j - i + 1);
    }
    i = j;
  }
  return out;
}

QString FormatText(const QString& format, const QString& argument) {
  const qsizetype at = format.indexOf(QStringLiteral("%@"));
  if (at < 0) return format + QLatin1Char(' ') + argument;
  QString text = format;
  return text.replace(at, 2, argument);
}

QString Tr(const char* key) { return QString::fromStdString(NSLanguage::shareInstance().Localized(key)); }

std::string TrText(const char* key) { return NSLanguage::shareInstance().Localized(key); }

QString TrFormat(const char* key, std::initializer_list<FormatArgument> arguments) {
  return QString::fromStdString(FormatText(TrText(key), arguments));
}
