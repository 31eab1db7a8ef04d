/*
 * Reads an ini text into an UpdateDescription. Each entry of UpdateDescriptionKeys sets its bit in
 * KeysHeld when present and has its field read, with the field's initial value as the fallback.
 * The status lines are collected after that. ParseUpdateDescription turns away texts without
 * [main] before any reading.
 */
#include "store/UpdateDescription.h"

#include "platform/IniText.h"

#include <cassert>
#include <iterator>
#include <type_traits>

std::string UpdateStatusKey(int line)
{
    return "text" + std::to_string(line);
}

namespace {

std::uint32_t KeyBit(const UpdateDescriptionKey& key)
{
    // The index is found by pointer difference, so `key` must be an element of the table itself,
    // not a copy. For example, DB/ver gives index 3, so its bit is 8.
    const auto index = static_cast<std::size_t>(&key - std::begin(UpdateDescriptionKeys));
    assert(index < std::size(UpdateDescriptionKeys));
    return std::uint32_t{1} << index;
}

} // namespace

bool HoldsKey(const UpdateDescription& description, const UpdateDescriptionKey& key)
{
    return (description.KeysHeld & KeyBit(key)) != 0;
}

UpdateDescription ReadUpdateDescription(const platform::IniText& description)
{
    UpdateDescription d;
    for (const UpdateDescriptionKey& key : UpdateDescriptionKeys) {
        if (description.HasKey(key.Section, key.Key)) d.KeysHeld |= KeyBit(key);
        VisitField(key, d, [&](auto& field) {
            // The field's type picks the reader: integer fields use ReadInteger, and string fields
            // use ReadString.
            if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::int32_t>)
                field = description.ReadInteger(key.Section, key.Key, field);
            else
                field = description.ReadString(key.Section, key.Key, field);
        });
    }
    for (int n = 0; n < MaxUpdateStatusTexts; ++n) {
        std::string line = description.ReadString(UpdateStatusSection, UpdateStatusKey(n), "");
        // A gap ends the list: with text0 and text2 but no text1, only text0 is kept.
        if (line.empty()) break;
        d.StatusTexts.push_back(std::move(line));
    }
    return d;
}

std::optional<UpdateDescription> ParseUpdateDescription(std::string_view text)
{
    const platform::IniText description(text);
    if (!description.HasSection("main")) return std::nullopt;
    return ReadUpdateDescription(description);
}
