#pragma once
// Marks a literal as a key of the string tables that is looked up later, away from the literal
// (key tables, constants). The check of the shipped tables collects these, so every key kept in
// a table must be written through TrKey.

constexpr const char* TrKey(const char* key) { return key; }
