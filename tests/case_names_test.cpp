// The names that cases get from their texts: GoogleTest's characters only,
// and texts that differ where a case's meaning does keep different names.
#include "case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using case_names::from_text;

// Stricter than GoogleTest's character set: an underscore may stand only singly and between words.
// The empty name is refused first, since front() and back() need at least one character.
bool is_test_name(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
    }
    return name.front() != '_' && name.back() != '_' && name.find("__") == std::string::npos;
}

TEST(CaseNames, SpellWhatSetsTextsApart) {
    struct Case {
        std::string text;
        const char* name;
    };
    // In 1e-300 the sign stands inside a word, but the digit before the e and the one after the
    // sign make it an exponent's, so it is spelt out. The string with control bytes is given its
    // length, 9, because it would otherwise end at its embedded NUL.
    const Case cases[] = {
        {"five", "five"},
        {"two thirds: 17th digit 2", "two_thirds_17th_digit_2"},
        {"+inf", "plus_inf"},
        {"-inf", "minus_inf"},
        {"pseudo-infinity", "pseudo_infinity"},
        {"idiv dword [rbp-4]", "idiv_dword_rbp_4"},
        {"1e-300", "1e_minus_300"},
        {"5 - -1 1", "5_minus_minus_1_1"},
        {"5 + -1 1", "5_plus_minus_1_1"},
        {"a double's kind", "a_doubles_kind"},
        {"\"a\\\\\" b", "quote_a_backslash_backslash_quote_b"},
        {std::string("5\0 1\r\t\n\x1a\xff", 9), "5_NUL_1_CR_TAB_LF_x1A_xFF"},
        {std::string(1001, '5') + " 0", "1001_times_5_0"},
        {"0x3FFF8000000000000000", "0x3FFF8000000000000000"},
        {"", "empty"},
        {" \t ", "TAB"},
        {"::", "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(from_text(c.text), c.name) << c.text;
}

TEST(CaseNames, AreGoogleTestNamesForAnyBytes) {
    // The byte under test stands at both ends, so a separator there must leave no underscore at
    // the edge: space, x, space gives x.
    for (int a = 0; a < 256; ++a) {
        for (const char b : {' ', '-', 'x', '\0'}) {
            const std::string text = {static_cast<char>(a), b, static_cast<char>(a)};
            EXPECT_TRUE(is_test_name(from_text(text))) << a << ": " << from_text(text);
        }
    }
}

}  // namespace
