#pragma once
// Enumerations with stable names, each written once beside its value: the names scripts, records
// and files read (never renamed), and back.

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace qmx {

template <typename Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, const char *>, N> &names, Enum e) {
    for (const auto &[value, name] : names)
        if (value == e)
            return QString::fromLatin1(name);
    return {};
}

// nullopt for a name that is none of them.
template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<std::pair<Enum, const char *>, N> &names,
                             const QString &text) {
    for (const auto &[value, name] : names)
        if (text == QLatin1String(name))
            return value;
    return std::nullopt;
}

} // namespace qmx
