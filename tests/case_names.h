// Names for the cases of a parameterised suite, made from what each case
// holds. GoogleTest takes letters, digits and underscores only, and a name
// must be the same in every build and every run: a name made from a
// case's bytes would hold addresses. `ctest -R` then finds a case by what
// it tests, and CTest and GoogleTest print the same name for it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace case_names {

// Free text as a name. Letters and digits stay. A sign ('+' or '-' not
// inside a word, or an exponent's) is spelt "plus" or "minus", a quote and
// a backslash "quote" and "backslash", a control byte by its name or its
// hex code, so that texts differing there get different names; an
// apostrophe goes; every other run of characters is one underscore. A run
// of one character longer than any a number holds is written as its count.
inline std::string from_text(std::string_view text) {
    std::string name;
    bool apart = false;  // the next word starts after an underscore
    const auto word = [&](std::string_view w) {
        if (!name.empty()) name += '_';
        name += w;
        apart = true;
    };
    const auto alnum = [&](std::size_t i) {
        return i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])) != 0;
    };
    const auto digit = [&](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    };
    constexpr std::size_t longest_run = 24;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (alnum(i)) {
            std::size_t run = 1;
            while (i + run < text.size() && text[i + run] == c) ++run;
            if (run > longest_run) {
                word(std::to_string(run) + "_times_" + c);
                i += run - 1;
                continue;
            }
            if (apart && !name.empty()) name += '_';
            apart = false;
            name += c;
            continue;
        }
        switch (c) {
        case '+':
        case '-': {
            const bool in_word = i > 0 && alnum(i - 1) && alnum(i + 1);
            const bool exponent = i > 1 && (text[i - 1] == 'e' || text[i - 1] == 'E') &&
                                  digit(i - 2) && digit(i + 1);
            if (in_word && !exponent) {
                apart = true;
            } else {
                word(c == '+' ? "plus" : "minus");
            }
            break;
        }
        case '\'': break;
        case '"': word("quote"); break;
        case '\\': word("backslash"); break;
        case '\0': word("NUL"); break;
        case '\t': word("TAB"); break;
        case '\n': word("LF"); break;
        case '\r': word("CR"); break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                constexpr char hex[] = "0123456789ABCDEF";
                word(std::string{'x', hex[byte >> 4], hex[byte & 0xF]});
            } else {
                apart = true;
            }
        }
    }
    return name.empty() ? "empty" : name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P that names each case by
// one of its text fields: `case_names::by(&Case::label)`.
template <class Field>
auto by(Field field) {
    return [field](const auto& info) { return from_text(info.param.*field); };
}

}  // namespace case_names
