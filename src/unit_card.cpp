/*
 * Holds unit cards in a growable registry and offers lookups, batch damage and healing, JSON
 * output and printed totals over them. create_unit_card builds a card as a single heap block, and
 * add_unit hands it to the registry, which from then on owns it and frees it in destroy_registry.
 * The lookups return pointers to the registry's own cards, so these end with the registry, while
 * the arrays from the faction and type lookups are separate allocations that the caller frees.
 * Text is cut to the card's fixed fields on entry and escaped on its way out to JSON.
 */
#include "unit_card.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Copies at most cap - 1 bytes and then writes the terminator, so cap must be at least 1. With cap
// 8, a 10-byte name keeps its first 7 bytes. The cut counts bytes, so it can fall inside a
// multi-byte character, which json_escape copes with later. A null src is stored as an empty
// string.
void copy_text(char* dst, size_t cap, const char* src) {
    if (!src) src = "";
    size_t n = strlen(src);
    if (n > cap - 1) n = cap - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Length of the well-formed UTF-8 sequence starting at s, or 0 when it is not one.
size_t utf8_seq_len(const unsigned char* s) {
    // The tests run left to right and stop at the first byte that does not fit. A terminator fails
    // them too, so a sequence cut off by the end of the string is refused without reading past it.
    unsigned char b = s[0];
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
    // character.
    if (b >= 0xC2 && b <= 0xDF) return cont(s[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte has a narrower range after two lead bytes: after 0xE0 it starts at 0xA0
        // to refuse overlong forms, and after 0xED it ends at 0x9F to refuse the surrogates U+D800
        // to U+DFFF.
        unsigned char lo = (b == 0xE0) ? 0xA0 : 0x80;
        unsigned char hi = (b == 0xED) ? 0x9F : 0xBF;
        if (s[1] < lo || s[1] > hi) return 0;
        return cont(s[2]) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F
        // would pass U+10FFFF, the last code point.
        unsigned char lo = (b == 0xF0) ? 0x90 : 0x80;
        unsigned char hi = (b == 0xF4) ? 0x8F : 0xBF;
        if (s[1] < lo || s[1] > hi) return 0;
        return (cont(s[2]) && cont(s[3])) ? 4 : 0;
    }
    return 0;
}

// Card texts are arbitrary bytes (and truncation may split a multi-byte
// character), so everything that JSON forbids inside a string is escaped and
// any byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::string json_escape(const char* text) {
    std::string out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*s) {
        unsigned char c = *s;
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            size_t n = utf8_seq_len(s);
            if (n == 0) {
                // Just one byte is passed over, so a broken sequence gives one replacement per
                // byte: the bytes E2 82 at the end of a cut text become two U+FFFD.
                out += "\\ufffd";
            } else {
                out.append(reinterpret_cast<const char*>(s), n);
                s += n;
                // The sequence has already been stepped over; falling through to ++s would lose
                // the byte after it.
                continue;
            }
        }
        ++s;
    }
    return out;
}

// Counts the matches first, then allocates exactly that many pointers and fills them in registry
// order. match must therefore answer the same in both passes, or the second would overrun the
// list. No match and a failed allocation look alike to the caller: null with a count of 0. The
// caller frees the list but not the cards in it.
UnitCard** select_cards(const UnitRegistry* registry, size_t* out_count, bool (*match)(const UnitCard*, const void*),
                        const void* key) {
    size_t n = 0;
    for (size_t i = 0; i < registry->unit_count; ++i) {
        if (registry->units[i] && match(registry->units[i], key)) ++n;
    }
    *out_count = 0;
    if (n == 0) return nullptr;
    UnitCard** list = static_cast<UnitCard**>(malloc(n * sizeof(UnitCard*)));
    if (!list) return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < registry->unit_count; ++i) {
        if (registry->units[i] && match(registry->units[i], key)) list[k++] = registry->units[i];
    }
    *out_count = n;
    return list;
}

// Gives the hp that would be left and leaves the card as it is. With hp 100, defense 10 and damage
// 35, 25 gets through and 75 remains. Both subtractions are guarded because the values are
// unsigned and would wrap below zero; a null card counts as 0.
inline uint32_t damaged_hp(const UnitCard* c, uint32_t damage) {
    if (!c) return 0;
    uint32_t eff = damage > c->defense ? damage - c->defense : 0;
    return c->hp > eff ? c->hp - eff : 0;
}

// Changes the card in place and stops at max_hp: hp 90 healed by 25 with max_hp 100 gives 100.
inline void heal_card(UnitCard* c, uint32_t heal_amount) {
    if (!c) return;
    uint32_t v = c->hp + heal_amount;
    c->hp = v < c->max_hp ? v : c->max_hp;
}

}  // namespace

// The card starts at full health, with max_hp taken from hp. The four texts are copied, so the
// caller keeps its own strings, and null ones become empty. Returns null when memory runs out.
UnitCard* create_unit_card(const char* name, const char* faction, uint32_t cost, uint32_t hp,
                           uint32_t attack, uint32_t defense, uint32_t speed, uint32_t range,
                           const char* description, const char* image, uint8_t unit_type) {
    UnitCard* card = static_cast<UnitCard*>(calloc(1, sizeof(UnitCard)));
    if (!card) {
        fprintf(stderr, "Memory allocation failed for unit card\n");
        return nullptr;
    }
    copy_text(card->name, sizeof card->name, name);
    copy_text(card->faction, sizeof card->faction, faction);
    copy_text(card->description, sizeof card->description, description);
    copy_text(card->image_path, sizeof card->image_path, image);
    card->cost = cost;
    card->hp = hp;
    card->max_hp = hp;
    card->attack = attack;
    card->defense = defense;
    card->speed = speed;
    card->range = range;
    card->unit_type = unit_type;
    return card;
}

// One free is enough because the texts lie inside the card's block; null is allowed. A card that
// add_unit has accepted must not be freed here as well, since destroy_registry frees it.
void free_unit_card(UnitCard* card) { free(card); }

UnitRegistry* create_registry() {
    UnitRegistry* r = static_cast<UnitRegistry*>(calloc(1, sizeof(UnitRegistry)));
    if (!r) {
        fprintf(stderr, "Memory allocation failed for registry\n");
        return nullptr;
    }
    return r;
}

// Frees the cards, then the pointer array, then the registry itself. The same card must not have
// been added twice, or it would be freed twice.
void destroy_registry(UnitRegistry* registry) {
    if (!registry) return;
    if (registry->units) {
        for (size_t i = 0; i < registry->unit_count; ++i) free_unit_card(registry->units[i]);
        free(registry->units);
    }
    free(registry);
}

// On 0 the registry owns the card; on -1 it does not, and the caller still has to free it.
// Capacity grows 10, 20, 40 and so on.
int add_unit(UnitRegistry* registry, UnitCard* card) {
    if (!registry || !card) return -1;
    if (registry->unit_count >= registry->capacity) {
        size_t new_cap;
        // Doubling must not overflow the byte count handed to realloc.
        if (registry->capacity == 0) {
            new_cap = 10;
        } else if (registry->capacity > SIZE_MAX / (2 * sizeof(UnitCard*))) {
            // Zero marks a size that cannot be doubled; it skips realloc and takes the same
            // failure path.
            new_cap = 0;
        } else {
            new_cap = registry->capacity * 2;
        }
        // The result goes to a separate pointer first, because a failed realloc leaves the old
        // array valid and the registry must keep it.
        UnitCard** grown =
            new_cap ? static_cast<UnitCard**>(realloc(registry->units, new_cap * sizeof(UnitCard*))) : nullptr;
        if (!grown) {
            fprintf(stderr, "Memory reallocation failed\n");
            return -1;
        }
        registry->units = grown;
        registry->capacity = new_cap;
    }
    registry->units[registry->unit_count++] = card;
    return 0;
}

// Compares exact bytes and returns the first match, so of several cards with one name the earliest
// added wins. A name cut by copy_text is found only by its cut form.
UnitCard* get_unit_by_name(const UnitRegistry* registry, const char* name) {
    if (!registry || !name) return nullptr;
    for (size_t i = 0; i < registry->unit_count; ++i) {
        UnitCard* c = registry->units[i];
        if (c && strcmp(c->name, name) == 0) return c;
    }
    return nullptr;
}

UnitCard** get_units_by_faction(const UnitRegistry* registry, const char* faction, size_t* out_count) {
    if (!registry || !faction || !out_count) return nullptr;
    return select_cards(
        registry, out_count,
        [](const UnitCard* c, const void* key) { return strcmp(c->faction, static_cast<const char*>(key)) == 0; },
        faction);
}

// The key is the address of the parameter, which is sound because select_cards finishes with it
// before this call returns.
UnitCard** get_units_by_type(const UnitRegistry* registry, uint8_t unit_type, size_t* out_count) {
    if (!registry || !out_count) return nullptr;
    return select_cards(
        registry, out_count,
        [](const UnitCard* c, const void* key) { return c->unit_type == *static_cast<const uint8_t*>(key); },
        &unit_type);
}

// Writes the hp each card would have left and does not touch the cards. remaining_hp needs room
// for unit_count entries; a null card gets 0 there. Six units go as one block of four and a tail
// of two.
void spread_damage_SIMD(UnitCard* const* units, size_t unit_count, uint32_t damage, uint32_t* remaining_hp) {
    if (!units || !remaining_hp || unit_count == 0) return;
    size_t i = 0;
    for (; i + 4 <= unit_count; i += 4) {
        remaining_hp[i] = damaged_hp(units[i], damage);
        remaining_hp[i + 1] = damaged_hp(units[i + 1], damage);
        remaining_hp[i + 2] = damaged_hp(units[i + 2], damage);
        remaining_hp[i + 3] = damaged_hp(units[i + 3], damage);
    }
    for (; i < unit_count; ++i) remaining_hp[i] = damaged_hp(units[i], damage);
}

void apply_healing_SIMD(UnitCard* const* units, size_t unit_count, uint32_t heal_amount) {
    if (!units || unit_count == 0) return;
    size_t i = 0;
    for (; i + 4 <= unit_count; i += 4) {
        heal_card(units[i], heal_amount);
        heal_card(units[i + 1], heal_amount);
        heal_card(units[i + 2], heal_amount);
        heal_card(units[i + 3], heal_amount);
    }
    for (; i < unit_count; ++i) heal_card(units[i], heal_amount);
}

// Writes an array of objects, leaving out max_hp, the image path and the unit type.
int save_units_to_json(const UnitRegistry* registry, const char* filepath) {
    if (!registry) return -1;
    FILE* f = filepath ? fopen(filepath, "w") : nullptr;
    if (!f) {
        fprintf(stderr, "Failed to open file: %s\n", filepath ? filepath : "(null)");
        return -1;
    }
    fprintf(f, "[\n");
    bool first = true;
    for (size_t i = 0; i < registry->unit_count; ++i) {
        const UnitCard* c = registry->units[i];
        if (!c) continue;
        // The comma goes before every object but the first, so a skipped null slot cannot leave a
        // stray one.
        if (!first) fprintf(f, ",\n");
        first = false;
        fprintf(f, "  {\n");
        fprintf(f, "    \"name\": \"%s\",\n", json_escape(c->name).c_str());
        fprintf(f, "    \"faction\": \"%s\",\n", json_escape(c->faction).c_str());
        fprintf(f, "    \"hp\": %u,\n", c->hp);
        fprintf(f, "    \"attack\": %u,\n", c->attack);
        fprintf(f, "    \"defense\": %u,\n", c->defense);
        fprintf(f, "    \"speed\": %u,\n", c->speed);
        fprintf(f, "    \"range\": %u,\n", c->range);
        fprintf(f, "    \"cost\": %u,\n", c->cost);
        fprintf(f, "    \"description\": \"%s\"\n", json_escape(c->description).c_str());
        fprintf(f, "  }");
    }
    if (!first) fprintf(f, "\n");
    fprintf(f, "\n]\n");
    fclose(f);
    return 0;
}

int load_units_from_json(UnitRegistry* registry, const char* filepath) {
    (void)registry;
    (void)filepath;
    fprintf(stderr, "JSON loading not implemented yet\n");
    return -1;
}

// Writes a one-line object without the description. snprintf cuts the text to buffer_size and
// terminates it, so a buffer that is too small holds incomplete JSON. The temporary strings live
// until the call ends.
void unit_card_to_json(const UnitCard* unit, char* buffer, size_t buffer_size) {
    if (!unit || !buffer) return;
    snprintf(buffer, buffer_size,
             "{\"name\":\"%s\",\"faction\":\"%s\",\"hp\":%u,\"attack\":%u,\"defense\":%u,\"speed\":%u,"
             "\"range\":%u,\"cost\":%u}",
             json_escape(unit->name).c_str(), json_escape(unit->faction).c_str(), unit->hp, unit->attack,
             unit->defense, unit->speed, unit->range, unit->cost);
}

void print_performance_stats(const UnitRegistry* registry) {
    if (!registry) {
        printf("No registry available\n");
        return;
    }
    uint32_t total_hp = 0;
    uint32_t total_cost = 0;
    for (size_t i = 0; i < registry->unit_count; ++i) {
        const UnitCard* c = registry->units[i];
        if (!c) continue;
        total_hp += c->hp;
        total_cost += c->cost;
    }
    printf("=== Unit Registry Statistics ===\n");
    printf("Total units: %zu\n", registry->unit_count);
    printf("Total HP: %u\n", total_hp);
    printf("Total cost: %u\n", total_cost);
    printf("Average HP: %.2f\n", static_cast<double>(total_hp) / static_cast<double>(registry->unit_count));
    printf("Average cost: %.2f\n", static_cast<double>(total_cost) / static_cast<double>(registry->unit_count));
    printf("==============================\n");
}
