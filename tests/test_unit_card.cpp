/*
 * Pins down the observable behaviour of the unit card code: how cards are built, stored in a
 * registry, searched, damaged and healed in batches, written as JSON and summed up in statistics.
 * A small recursive JSON parser judges whether exported text is well formed, while separate string
 * comparisons fix its exact layout. Registry tests share a fixture that makes a new registry for
 * each test and destroys it afterwards, so a card that has been added is no longer freed by the
 * test, whereas one that was refused or never added is. Many checks preset an output with a marker
 * value, so that both a missing write and an unwanted one show up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "unit_card.h"

namespace {

// Strict JSON checker (RFC 8259 grammar, UTF-8 text) for the exports.
class JsonChecker {
public:
    // Keeps a reference, not a copy, so the text has to outlive the checker; is_valid_json meets
    // this by using the checker within one expression.
    explicit JsonChecker(const std::string& s) : s_(s) {}
    // Exactly one value may stand in the text, with whitespace around it. Requiring the cursor to
    // end at the size rejects leftovers: in "01" number() takes the 0 and the 1 remains.
    bool valid() {
        ws();
        if (!value()) return false;
        ws();
        return i_ == s_.size();
    }

private:
    const std::string& s_;
    // Read position shared by all the parsing methods. It moves only forward and is not restored
    // on failure, so the first false has to be passed straight up to valid().
    size_t i_ = 0;
    // The cast keeps bytes from 0x80 up positive, so 0xFF reads as 255 and can't be confused with
    // the -1 that marks the end of the text.
    int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
    void ws() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++i_;
    }
    bool lit(const char* w) {
        size_t n = strlen(w);
        // Near the end compare() sees fewer than n characters and reports a difference, so a
        // cut-off word such as "tru" fails without reading past the text.
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    // Chooses the rule by the first byte without consuming it; the chosen method steps over that
    // byte itself. The end of the text falls to number(), which refuses it.
    bool value() {
        switch (peek()) {
            case '{': return object();
            case '[': return array();
            case '"': return string();
            case 't': return lit("true");
            case 'f': return lit("false");
            case 'n': return lit("null");
            default: return number();
        }
    }
    bool object() {
        ++i_;
        ws();
        // An empty object has to be accepted here, because the loop below insists on a key.
        if (peek() == '}') return ++i_, true;
        for (;;) {
            ws();
            if (peek() != '"' || !string()) return false;
            ws();
            if (peek() != ':') return false;
            ++i_;
            ws();
            if (!value()) return false;
            ws();
            // Going round again demands another key, which is why a comma just before the closing
            // brace is refused.
            if (peek() == ',') { ++i_; continue; }
            if (peek() == '}') return ++i_, true;
            return false;
        }
    }
    bool array() {
        ++i_;
        ws();
        if (peek() == ']') return ++i_, true;
        for (;;) {
            ws();
            // With "[1,]" the second round arrives here at the bracket, value() hands it to
            // number(), and that returns false.
            if (!value()) return false;
            ws();
            if (peek() == ',') { ++i_; continue; }
            if (peek() == ']') return ++i_, true;
            return false;
        }
    }
    bool number() {
        size_t start = i_;
        if (peek() == '-') ++i_;
        // A leading zero stands alone, so no digits are taken after it; a fraction or exponent may
        // still follow, as in 0.5.
        if (peek() == '0') ++i_;
        else if (peek() >= '1' && peek() <= '9') while (peek() >= '0' && peek() <= '9') ++i_;
        else return false;
        if (peek() == '.') {
            ++i_;
            // At least one digit has to follow the point, so "1." fails; the exponent below has
            // the same rule after its optional sign.
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++i_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (peek() >= '0' && peek() <= '9') ++i_;
        }
        return i_ > start;
    }
    // Accepts one UTF-8 continuation byte and advances only on success. The end of the text, -1,
    // lies outside the range and fails.
    bool cont() { return peek() >= 0x80 && peek() <= 0xBF ? (++i_, true) : false; }
    bool string() {
        ++i_;
        for (;;) {
            int c = peek();
            if (c < 0) return false;
            if (c == '"') return ++i_, true;
            // Raw control characters are refused inside strings; they have to arrive as escapes,
            // which is how the export tests notice an unescaped tab or newline.
            if (c < 0x20) return false;
            if (c == '\\') {
                ++i_;
                c = peek();
                if (c < 0) return false;
                if (strchr("\"\\/bfnrt", c)) { ++i_; continue; }
                if (c != 'u') return false;
                ++i_;
                for (int k = 0; k < 4; ++k, ++i_) if (!isxdigit(peek())) return false;
                continue;
            }
            if (c < 0x80) { ++i_; continue; }
            ++i_;
            // Number of continuation bytes the lead byte calls for. Leads 0xC0, 0xC1 and those
            // above 0xF4 match no branch and fail, since they can't begin valid UTF-8.
            int extra;
            if (c >= 0xC2 && c <= 0xDF) extra = 1;
            else if (c >= 0xE0 && c <= 0xEF) {
                int n = peek();
                // Only peeks at the second byte; cont() consumes it later. After 0xE0 a value
                // below 0xA0 would be an overlong form, and after 0xED one above 0x9F would encode
                // a surrogate.
                if ((c == 0xE0 && n < 0xA0) || (c == 0xED && n > 0x9F)) return false;
                extra = 2;
            } else if (c >= 0xF0 && c <= 0xF4) {
                int n = peek();
                // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above
                // 0x8F would pass U+10FFFF, the last code point.
                if ((c == 0xF0 && n < 0x90) || (c == 0xF4 && n > 0x8F)) return false;
                extra = 3;
            } else return false;
            for (int k = 0; k < extra; ++k) if (!cont()) return false;
        }
    }
};

bool is_valid_json(const std::string& s) { return JsonChecker(s).valid(); }

}  // namespace

// Tests the checker itself, since the export tests rely on its verdict. The lone 0xC3 is a lead
// byte whose next byte is the closing quote instead of a continuation.
TEST(UnitCardJson, CheckerRejectsWhatJsonForbids) {
    const char* bad[] = {"[\"a\"b\"]", "[\"tab\there\"]", "[\"\\q\"]", "[\"\xff\"]", "[\"\xc3\"]", "[1,]", "{\"a\" 1}"};
    for (const char* b : bad) EXPECT_FALSE(is_valid_json(b)) << b;
    EXPECT_TRUE(is_valid_json("[ {\"a\": \"\\u00e9 \xc3\xa9\", \"b\": -1.5e3} ]"));
}

namespace {

// Builds a card in which only the values a test cares about vary; the fixed ones are cost 10,
// attack 5, speed 7 and range 9.
UnitCard* card(const char* name, const char* faction = "Tarnites", uint32_t hp = 100, uint32_t defense = 0,
               uint8_t type = 2) {
    return create_unit_card(name, faction, 10, hp, 5, defense, 7, 9, "desc", "img", type);
}

std::string read_file(const std::string& path) {
    // Binary mode keeps line endings untranslated, so the layout tests compare the bytes as
    // written. A file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string temp_path(const char* tag) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    return ::testing::TempDir() + "unit_card_" + tag + "_" + std::to_string(getpid()) + ".json";
}

struct UnitCardRegistry : ::testing::Test {
    UnitRegistry* reg = nullptr;
    void SetUp() override { reg = create_registry(); ASSERT_NE(reg, nullptr); }
    void TearDown() override { destroy_registry(reg); }
    // Returns the card so that a test can later compare pointers. The registry holds it from here
    // on, and the test must not free it.
    UnitCard* add(UnitCard* c) {
        EXPECT_EQ(add_unit(reg, c), 0);
        return c;
    }
};

}  // namespace

TEST(UnitCard, CreateCopiesAndTruncates) {
    std::string name40(40, 'n'), fac20(20, 'f'), desc300(300, 'd'), img200(200, 'i');
    UnitCard* c = create_unit_card(name40.c_str(), fac20.c_str(), 1, 2, 3, 4, 5, 6, desc300.c_str(), img200.c_str(), 7);
    ASSERT_NE(c, nullptr);
    // Each expected length is one below a power of two (31, 15, 255, 127), which leaves room for
    // the terminating zero.
    EXPECT_EQ(std::string(c->name), name40.substr(0, 31));
    EXPECT_EQ(std::string(c->faction), fac20.substr(0, 15));
    EXPECT_EQ(std::string(c->description), desc300.substr(0, 255));
    EXPECT_EQ(std::string(c->image_path), img200.substr(0, 127));
    EXPECT_EQ(c->cost, 1u);
    EXPECT_EQ(c->hp, 2u);
    // There is no separate argument for max_hp; it starts equal to hp, so tests that need another
    // cap set it afterwards.
    EXPECT_EQ(c->max_hp, 2u);
    EXPECT_EQ(c->attack, 3u);
    EXPECT_EQ(c->defense, 4u);
    EXPECT_EQ(c->speed, 5u);
    EXPECT_EQ(c->range, 6u);
    EXPECT_EQ(c->unit_type, 7);
    EXPECT_EQ(c->special_abilities_count, 0);
    for (const auto& a : c->special_abilities) EXPECT_EQ(a[0], '\0');
    free_unit_card(c);
    free_unit_card(nullptr);
}

TEST_F(UnitCardRegistry, StartsEmptyAndGrows) {
    EXPECT_EQ(reg->units, nullptr);
    EXPECT_EQ(reg->unit_count, 0u);
    EXPECT_EQ(reg->capacity, 0u);
    // Capacity expected after each add: the first card brings it to 10, and the eleventh, finding
    // it full, doubles it to 20.
    const size_t cap_after[] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20};
    for (size_t i = 0; i < 11; ++i) {
        add(card(("u" + std::to_string(i)).c_str()));
        EXPECT_EQ(reg->unit_count, i + 1);
        EXPECT_EQ(reg->capacity, cap_after[i]) << "after card " << i + 1;
    }
    // Ten more cards make 21, one above 20, so a second doubling to 40 is due.
    for (size_t i = 11; i < 21; ++i) add(card("more"));
    EXPECT_EQ(reg->capacity, 40u);
    // Growth may move the pointer array, but the cards have to keep their order and contents.
    for (size_t i = 0; i < 11; ++i) EXPECT_STREQ(reg->units[i]->name, ("u" + std::to_string(i)).c_str());
}

TEST_F(UnitCardRegistry, AddRejectsNullArguments) {
    UnitCard* c = card("x");
    EXPECT_EQ(add_unit(nullptr, c), -1);
    EXPECT_EQ(add_unit(reg, nullptr), -1);
    EXPECT_EQ(reg->unit_count, 0u);
    EXPECT_EQ(reg->capacity, 0u);
    free_unit_card(c);
}

TEST_F(UnitCardRegistry, FailedGrowthLeavesRegistryUnchanged) {
    add(card("a"));
    UnitCard** saved_units = reg->units;
    size_t saved_count = reg->unit_count, saved_cap = reg->capacity;
    // A capacity whose doubling cannot be allocated.
    const size_t huge = SIZE_MAX / (2 * sizeof(UnitCard*)) + 1;
    // Count equal to capacity makes the registry look full, so the next add has to grow. With
    // 8-byte pointers huge is 2^60; doubled, that needs 2^64 bytes, one more than size_t can hold,
    // so a size that wraps to zero must count as failure too.
    reg->unit_count = huge;
    reg->capacity = huge;
    UnitCard* extra = card("b");
    testing::internal::CaptureStderr();
    EXPECT_EQ(add_unit(reg, extra), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory reallocation failed\n");
    EXPECT_EQ(reg->units, saved_units);
    EXPECT_EQ(reg->unit_count, huge);
    EXPECT_EQ(reg->capacity, huge);
    // The true count and capacity have to be back before TearDown, because the array really holds
    // only one card.
    reg->unit_count = saved_count;
    reg->capacity = saved_cap;
    free_unit_card(extra);  // not taken by the registry
}

TEST_F(UnitCardRegistry, GetByNameFindsFirstMatch) {
    UnitCard* first = add(card("Twin"));
    add(card("Other"));
    add(card("Twin"));
    // Compares pointers, not names: with two cards called "Twin", the one added first has to come
    // back.
    EXPECT_EQ(get_unit_by_name(reg, "Twin"), first);
    EXPECT_EQ(get_unit_by_name(reg, "twin"), nullptr);
    EXPECT_EQ(get_unit_by_name(reg, "Missing"), nullptr);
    EXPECT_EQ(get_unit_by_name(reg, nullptr), nullptr);
    EXPECT_EQ(get_unit_by_name(nullptr, "Twin"), nullptr);
}

TEST_F(UnitCardRegistry, QueriesOnEmptyRegistry) {
    EXPECT_EQ(get_unit_by_name(reg, "x"), nullptr);
    // 42 is a marker: an empty result has to write zero to the count as well as return null.
    size_t n = 42;
    EXPECT_EQ(get_units_by_faction(reg, "Gorvak", &n), nullptr);
    EXPECT_EQ(n, 0u);
    n = 42;
    EXPECT_EQ(get_units_by_type(reg, 2, &n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST_F(UnitCardRegistry, FactionAndTypeQueries) {
    UnitCard* a = add(card("a", "Gorvak", 1, 0, 1));
    add(card("b", "Cogline", 1, 0, 2));
    UnitCard* c = add(card("c", "Gorvak", 1, 0, 2));
    UnitCard* d = add(card("d", "Tarnites", 1, 0, 2));

    size_t n = 0;
    UnitCard** g = get_units_by_faction(reg, "Gorvak", &n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(g[0], a);
    EXPECT_EQ(g[1], c);
    // Releases just the result array. The cards in it still belong to the registry and are queried
    // again below.
    free(g);

    n = 5;
    EXPECT_EQ(get_units_by_faction(reg, "gorvak", &n), nullptr);
    EXPECT_EQ(n, 0u);

    UnitCard** t = get_units_by_type(reg, 2, &n);
    ASSERT_EQ(n, 3u);
    // Matches come in the order they were added, here b, c, d, so d is at index 2.
    EXPECT_EQ(t[2], d);
    free(t);
    n = 5;
    EXPECT_EQ(get_units_by_type(reg, 9, &n), nullptr);
    EXPECT_EQ(n, 0u);

    // Null arguments leave the count alone.
    n = 77;
    EXPECT_EQ(get_units_by_faction(nullptr, "Gorvak", &n), nullptr);
    EXPECT_EQ(get_units_by_faction(reg, nullptr, &n), nullptr);
    EXPECT_EQ(get_units_by_type(nullptr, 2, &n), nullptr);
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(get_units_by_faction(reg, "Gorvak", nullptr), nullptr);
    EXPECT_EQ(get_units_by_type(reg, 2, nullptr), nullptr);
}

TEST(UnitCardBatch, SpreadDamageCases) {
    // The expected result is hp less the damage that exceeds defense, stopping at zero: 400 hp
    // with defense 40 hit for 41 loses 1 and leaves 399. The UINT32_MAX row would go wrong if hp
    // were compared as a signed number, where it reads as -1.
    struct Case {
        uint32_t hp, defense, damage, want;
    } cases[] = {
        {400, 50, 40, 400},   // armour absorbs the blow
        {400, 40, 500, 0},    // overkill stops at zero
        {400, 40, 40, 400},   // equal to armour: nothing
        {400, 40, 41, 399},
        {100, 0, 100, 0},     // exactly lethal
        {0, 0, 0, 0},
        {UINT32_MAX, 0, 1, UINT32_MAX - 1},
    };
    for (const Case& c : cases) {
        UnitCard* u = card("u", "T", c.hp, c.defense);
        uint32_t out = 12345;
        spread_damage_SIMD(&u, 1, c.damage, &out);
        EXPECT_EQ(out, c.want) << c.hp << "/" << c.defense << "/" << c.damage;
        EXPECT_EQ(u->hp, c.hp) << "cards are not changed";
        free_unit_card(u);
    }
}

TEST(UnitCardBatch, BatchesMatchCardByCard) {
    // Sizes below, at and just past multiples of four, so that full groups of four and leftovers
    // of one and three cards are both covered.
    for (size_t count : {1u, 3u, 4u, 5u, 8u, 11u}) {
        std::vector<UnitCard*> cards;
        for (size_t i = 0; i < count; ++i) {
            // Cards differ so that a mixed-up position shows. At 60 damage card 0 falls from 100
            // to 40, card 3 (211 hp, defense 30) to 181, and card 6 with defense 60 loses nothing.
            cards.push_back(card("u", "T", 100 + 37 * static_cast<uint32_t>(i), 10 * static_cast<uint32_t>(i)));
            // Gives both outcomes for a heal of 45: card 0 reaches 145, under its cap of 150,
            // while card 1 would reach 182 and stops at 170. Card 3 starts at 211, above its cap
            // of 210, and is expected to come down to it.
            cards.back()->max_hp = 150 + 20 * static_cast<uint32_t>(i);
        }
        // The extra last slot keeps its marker unless the batch writes beyond count.
        std::vector<uint32_t> batch(count + 1, 0xDEADBEEF), single(count, 0);
        spread_damage_SIMD(cards.data(), count, 60, batch.data());
        for (size_t i = 0; i < count; ++i) spread_damage_SIMD(&cards[i], 1, 60, &single[i]);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(batch[i], single[i]) << count << ":" << i;
        EXPECT_EQ(batch[count], 0xDEADBEEFu) << "nothing written past the end";

        // Healing changes the cards in place, so the old hp has to be saved first. The damage
        // calls above only wrote to their output arrays.
        std::vector<uint32_t> before;
        for (UnitCard* c : cards) before.push_back(c->hp);
        apply_healing_SIMD(cards.data(), count, 45);
        for (size_t i = 0; i < count; ++i) {
            uint32_t want = std::min(before[i] + 45, cards[i]->max_hp);
            EXPECT_EQ(cards[i]->hp, want) << count << ":" << i;
        }
        for (UnitCard* c : cards) free_unit_card(c);
    }
}

TEST(UnitCardBatch, HealingCapsAndWraps) {
    // In the wrapping row 10 + (2^32 - 6) is 2^32 + 4, which becomes 4 in 32 bits; that is below
    // the cap, so the card ends with 4 hp.
    struct Case {
        uint32_t hp, max_hp, heal, want;
    } cases[] = {
        {950, 1000, 100, 1000},
        {100, 1000, 100, 200},
        {10, 1000, UINT32_MAX - 5, 4},  // the sum wraps in 32 bits
        {1000, 1000, 0, 1000},
    };
    for (const Case& c : cases) {
        UnitCard* u = card("u", "T", c.hp);
        u->max_hp = c.max_hp;
        apply_healing_SIMD(&u, 1, c.heal);
        EXPECT_EQ(u->hp, c.want);
        free_unit_card(u);
    }
}

TEST(UnitCardBatch, NullOrEmptyDoNothing) {
    UnitCard* u = card("u", "T", 50, 0);
    uint32_t out = 7;
    spread_damage_SIMD(nullptr, 1, 10, &out);
    spread_damage_SIMD(&u, 0, 10, &out);
    EXPECT_EQ(out, 7u);
    spread_damage_SIMD(&u, 1, 10, nullptr);
    // Raises the cap above hp. With the cap still at 50, an unwanted heal would be cut back to 50
    // and go unnoticed.
    u->max_hp = 100;
    apply_healing_SIMD(nullptr, 1, 10);
    apply_healing_SIMD(&u, 0, 10);
    EXPECT_EQ(u->hp, 50u);
    free_unit_card(u);
}

TEST_F(UnitCardRegistry, SaveJsonLayout) {
    std::string path = temp_path("layout");
    ASSERT_EQ(save_units_to_json(reg, path.c_str()), 0);
    // Even with no cards the blank line before the closing bracket is written.
    EXPECT_EQ(read_file(path), "[\n\n]\n");
    EXPECT_TRUE(is_valid_json(read_file(path)));

    add(create_unit_card("Rifleman", "Tarnites", 50, 400, 40, 5, 62, 96, "Booted.", "img", 1));
    ASSERT_EQ(save_units_to_json(reg, path.c_str()), 0);
    // The full text of one card fixes field order and indentation. Image path, unit type and
    // max_hp are not exported.
    const std::string one =
        "[\n"
        "  {\n"
        "    \"name\": \"Rifleman\",\n"
        "    \"faction\": \"Tarnites\",\n"
        "    \"hp\": 400,\n"
        "    \"attack\": 40,\n"
        "    \"defense\": 5,\n"
        "    \"speed\": 62,\n"
        "    \"range\": 96,\n"
        "    \"cost\": 50,\n"
        "    \"description\": \"Booted.\"\n"
        "  }\n"
        "\n"
        "]\n";
    EXPECT_EQ(read_file(path), one);

    add(create_unit_card("Loper", "Gorvak", 180, 620, 58, 10, 150, 100, "Fast.", "img", 2));
    // Saves to the same path again, so the earlier contents have to be replaced; appending would
    // leave two arrays and fail the JSON check.
    ASSERT_EQ(save_units_to_json(reg, path.c_str()), 0);
    std::string two = read_file(path);
    // The comma belongs between cards: the first now ends with one, and the last, checked next,
    // has none.
    EXPECT_NE(two.find("    \"description\": \"Booted.\"\n  },\n  {\n    \"name\": \"Loper\",\n"), std::string::npos);
    EXPECT_EQ(two.substr(two.size() - 7), "  }\n\n]\n");
    EXPECT_TRUE(is_valid_json(two));
    std::remove(path.c_str());
}

TEST_F(UnitCardRegistry, SaveJsonEscapesTexts) {
    // Quotes, backslashes, control characters, a valid multi-byte character and
    // a stray byte (as left by truncating a multi-byte character).
    add(create_unit_card("Say \"hi\"\\", "Tab\there", 1, 2, 3, 4, 5, 6, "line\none\r\x01\x1f \xc3\xa9 \xff end", "i", 2));
    std::string path = temp_path("escape");
    ASSERT_EQ(save_units_to_json(reg, path.c_str()), 0);
    std::string out = read_file(path);
    EXPECT_TRUE(is_valid_json(out)) << out;
    EXPECT_NE(out.find("\"name\": \"Say \\\"hi\\\"\\\\\","), std::string::npos) << out;
    EXPECT_NE(out.find("\"faction\": \"Tab\\there\","), std::string::npos) << out;
    EXPECT_NE(out.find("\"description\": \"line\\none\\r\\u0001\\u001f \xc3\xa9 \\ufffd end\"\n"), std::string::npos)
        << out;
    std::remove(path.c_str());
}

TEST_F(UnitCardRegistry, SaveJsonReportsUnopenableFile) {
    // The directory doesn't exist, and opening a file for writing doesn't create one, so the open
    // fails.
    const std::string path = ::testing::TempDir() + "no_such_dir_for_cards/out.json";
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_units_to_json(reg, path.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open file: " + path + "\n");
}

TEST_F(UnitCardRegistry, LoadJsonIsNotImplemented) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_units_from_json(reg, "anything.json"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "JSON loading not implemented yet\n");
    EXPECT_EQ(reg->unit_count, 0u);
}

TEST(UnitCardJson, OneLineForm) {
    UnitCard* c = create_unit_card("Rifleman", "Tarnites", 50, 400, 40, 5, 62, 96, "not written", "img", 1);
    char buf[256];
    unit_card_to_json(c, buf, sizeof buf);
    EXPECT_STREQ(buf,
                 "{\"name\":\"Rifleman\",\"faction\":\"Tarnites\",\"hp\":400,\"attack\":40,\"defense\":5,"
                 "\"speed\":62,\"range\":96,\"cost\":50}");
    EXPECT_TRUE(is_valid_json(buf));

    char small[16];
    // Fills the buffer with non-zero bytes, so a terminator found in it must have been written by
    // the call. Of its 16 bytes, 15 hold text and the last the zero.
    memset(small, 'X', sizeof small);
    unit_card_to_json(c, small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(buf).substr(0, 15));

    char untouched[4] = "abc";
    // A null card, a null buffer and a size of zero each have to leave memory alone, so "abc"
    // survives without even a terminator being written.
    unit_card_to_json(nullptr, untouched, sizeof untouched);
    EXPECT_STREQ(untouched, "abc");
    unit_card_to_json(c, nullptr, 10);
    unit_card_to_json(c, untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    free_unit_card(c);
}

TEST(UnitCardJson, OneLineFormEscapes) {
    // Worst case: every byte of the longest name and faction needs a six-byte escape.
    std::string ctl(31, '\x02');
    UnitCard* c = create_unit_card(ctl.c_str(), "q\"b\\", 1, 2, 3, 4, 5, 6, "", "", 0);
    // The name alone grows to 31 times 6, or 186 characters, so the buffer is made large enough
    // that nothing is cut off.
    char buf[512];
    unit_card_to_json(c, buf, sizeof buf);
    EXPECT_TRUE(is_valid_json(buf)) << buf;
    EXPECT_NE(std::string(buf).find("\"faction\":\"q\\\"b\\\\\""), std::string::npos) << buf;
    free_unit_card(c);
}

TEST_F(UnitCardRegistry, PerformanceStats) {
    add(create_unit_card("a", "T", 50, 400, 0, 0, 0, 0, "", "", 1));
    add(create_unit_card("b", "T", 25, 101, 0, 0, 0, 0, "", "", 1));
    testing::internal::CaptureStdout();
    print_performance_stats(reg);
    // Pushes out text still held in the stdio buffer before the capture is read.
    fflush(stdout);
    // The averages keep their fraction: 501 / 2 gives 250.50 and 75 / 2 gives 37.50, where integer
    // division would lose the half.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "=== Unit Registry Statistics ===\n"
              "Total units: 2\n"
              "Total HP: 501\n"
              "Total cost: 75\n"
              "Average HP: 250.50\n"
              "Average cost: 37.50\n"
              "==============================\n");
}

TEST_F(UnitCardRegistry, PerformanceStatsSumsWrapIn32Bits) {
    add(create_unit_card("a", "T", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, "", "", 1));
    add(create_unit_card("b", "T", 3, 3, 0, 0, 0, 0, "", "", 1));
    testing::internal::CaptureStdout();
    print_performance_stats(reg);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // 0xFFFFFFFF + 3 wraps to 2, and the averages are taken from the wrapped sums, 2 / 2 = 1.00.
    EXPECT_NE(out.find("Total HP: 2\nTotal cost: 2\nAverage HP: 1.00\nAverage cost: 1.00\n"), std::string::npos) << out;
}

TEST_F(UnitCardRegistry, PerformanceStatsEmptyAndNull) {
    testing::internal::CaptureStdout();
    print_performance_stats(reg);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Total units: 0\nTotal HP: 0\nTotal cost: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Average HP: "), std::string::npos);
    // With no units the average is zero divided by zero. It may print as nan or -nan, so the label
    // and the ending are looked for separately.
    EXPECT_NE(out.find("nan\nAverage cost: "), std::string::npos) << out;

    testing::internal::CaptureStdout();
    print_performance_stats(nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No registry available\n");
}
