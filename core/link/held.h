#pragma once
// A value learnt of the controller, tied to the connection it was learnt on (Port::connection):
// once the port has closed, lost its line or opened again, whoever answers may be another unit,
// and the value is given out no more.

#include "port.h"

#include <optional>
#include <utility>

namespace qmx {

template <class T> class Held {
public:
    void learn(const Port &port, T value) {
        m_on = port.connection();
        m_value = std::move(value);
    }
    // The value while the port is on the connection it was learnt on.
    std::optional<T> now(const Port &port) const {
        return m_value && m_on == port.connection() ? m_value : std::nullopt;
    }
    void forget() { m_value.reset(); }

private:
    Connection m_on = 0;
    std::optional<T> m_value;
};

} // namespace qmx
