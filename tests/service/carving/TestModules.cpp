/*
 * Supplies two small format modules and builders for matching files, so that tests can exercise
 * both ways of finding a file's end. One module reads the size from the header and leaves the rest
 * to data_check_size; the other starts behind the header and walks the records as data arrives.
 * Registration ties a signature to a header check, which fills the candidate and names the data
 * check that runs afterwards. The builders write the same layouts the checks read, so a change to
 * one side needs the other changed too.
 */
#include "TestModules.h"

#include "ByteOrder.h"

namespace {
uint32_t Le32(const unsigned char* p) { return static_cast<uint32_t>(LoadLe(p, 4)); }

int header_check_tsz(const unsigned char* buffer, unsigned int, const file_recovery*, file_recovery* candidate)
{
    const uint32_t size = Le32(buffer + 4);
    // The signature and the size field take 8 bytes themselves, so a smaller claim is refused.
    if (size < 8)
        return 0;
    // The reset comes first because it would wipe the fields set below.
    reset_file_recovery(candidate);
    candidate->extension = "tsz";
    candidate->expected_size = size;
    candidate->data_check = data_check_size;
    return 1;
}

void register_header_check_tsz(file_stats_entry* stats) { register_header_check(0, "TSZ!", 4, header_check_tsz, stats); }

// expected_size holds the file offset of the next record and moves forward as records are read. It
// persists in match between calls, so a walk that runs out of view resumes at the same record.
data_check_t data_check_trw(const unsigned char* buffer, unsigned int buffer_size, file_recovery* match)
{
    for (;;) {
        // The middle of the buffer corresponds to file_size. With a 1024-byte buffer, file_size 0
        // and expected_size 8, the record is at index 520.
        const int64_t i = static_cast<int64_t>(match->expected_size) - static_cast<int64_t>(match->file_size) +
                          buffer_size / 2;
        // The tag and length must lie wholly in view; otherwise the walk waits for a later call.
        if (i < 0 || i + 3 >= static_cast<int64_t>(buffer_size))
            return data_check_continue;
        const unsigned char* record = buffer + i;
        if (record[0] == 'E') {
            // Counts the end tag itself, so expected_size becomes the exact file size.
            match->expected_size += 1;
            return data_check_stop;
        }
        if (record[0] != 'R')
            return data_check_error;
        // Length bytes 2C 01 mean a payload of 300 and a step of 303. A step is at least 3, so the
        // loop moves on even for empty payloads.
        match->expected_size += 3 + (record[1] | record[2] << 8);
    }
}

int header_check_trw(const unsigned char*, unsigned int, const file_recovery*, file_recovery* candidate)
{
    reset_file_recovery(candidate);
    candidate->extension = "trw";
    candidate->expected_size = 8;
    candidate->data_check = data_check_trw;
    return 1;
}

void register_header_check_trw(file_stats_entry* stats) { register_header_check(0, "TRW0", 4, header_check_trw, stats); }

const file_hint file_hint_tsz = {"tsz", "Test sized by header", 2147483647, register_header_check_tsz};
const file_hint file_hint_trw = {"trw", "Test record walk", 2147483647, register_header_check_trw};
const file_hint* const kTestModules[] = {&file_hint_tsz, &file_hint_trw};
} // namespace

std::span<const file_hint* const> TestModuleList() { return kTestModules; }

// The size must be at least 8, since the header bytes are written by unchecked index.
std::vector<uint8_t> MakeTszFile(uint32_t size, uint8_t fill)
{
    std::vector<uint8_t> file(size, fill);
    file[0] = 'T', file[1] = 'S', file[2] = 'Z', file[3] = '!';
    for (int k = 0; k < 4; ++k)
        file[4 + k] = static_cast<uint8_t>(size >> (8 * k));
    return file;
}

// The result has 8 + records * (3 + payload) + 1 bytes: two records of 5 give 25. Payloads are
// lower-case letters, so a walk that lands inside one meets neither 'R' nor 'E' and fails.
std::vector<uint8_t> MakeTrwFile(size_t records, uint16_t payload)
{
    std::vector<uint8_t> file = {'T', 'R', 'W', '0', 0, 0, 0, 0};
    for (size_t r = 0; r < records; ++r) {
        file.push_back('R');
        file.push_back(static_cast<uint8_t>(payload));
        file.push_back(static_cast<uint8_t>(payload >> 8));
        file.insert(file.end(), payload, static_cast<uint8_t>('a' + r % 26));
    }
    file.push_back('E');
    return file;
}
