// Descriptive cards of unit and building kinds, kept in a growable registry.
#pragma once

#include <cstddef>
#include <cstdint>

// Text sits in fixed arrays inside the card, so a terminated name has room for 31 characters, a
// faction for 15 and a description for 255. special_abilities has 64 slots of 16 bytes;
// special_abilities_count is a uint8_t that could hold 255, so it must stay at 64 or below to
// index them.
struct UnitCard {
    char name[32];
    char faction[16];
    uint32_t cost;
    uint32_t hp;
    uint32_t max_hp;
    uint32_t attack;
    uint32_t defense;
    uint32_t speed;
    uint32_t range;
    char description[256];
    char image_path[128];
    uint8_t unit_type;
    uint8_t special_abilities_count;
    char special_abilities[64][16];
};

// units is an array of pointers, so enlarging it moves the pointers and leaves the cards where
// they are. The first unit_count of its capacity slots are in use.
struct UnitRegistry {
    UnitCard** units;
    size_t unit_count;
    size_t capacity;
};

// One hp argument serves a card that has both hp and max_hp.
UnitCard* create_unit_card(const char* name, const char* faction, uint32_t cost, uint32_t hp,
                           uint32_t attack, uint32_t defense, uint32_t speed, uint32_t range,
                           const char* description, const char* image, uint8_t unit_type);
void free_unit_card(UnitCard* card);

UnitRegistry* create_registry();
void destroy_registry(UnitRegistry* registry);
int add_unit(UnitRegistry* registry, UnitCard* card);

// The registry is const here, yet the card comes back writable.
UnitCard* get_unit_by_name(const UnitRegistry* registry, const char* name);
// The returned arrays belong to the caller (free()); the cards stay the registry's.
UnitCard** get_units_by_faction(const UnitRegistry* registry, const char* faction, size_t* out_count);
UnitCard** get_units_by_type(const UnitRegistry* registry, uint8_t unit_type, size_t* out_count);

void spread_damage_SIMD(UnitCard* const* units, size_t unit_count, uint32_t damage, uint32_t* remaining_hp);
void apply_healing_SIMD(UnitCard* const* units, size_t unit_count, uint32_t heal_amount);

int save_units_to_json(const UnitRegistry* registry, const char* filepath);
int load_units_from_json(UnitRegistry* registry, const char* filepath);
void unit_card_to_json(const UnitCard* unit, char* buffer, size_t buffer_size);

void print_performance_stats(const UnitRegistry* registry);
