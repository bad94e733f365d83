#pragma once
// A typed database value as the layer hands it to callers.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace db {

using Blob = std::vector<std::uint8_t>;

enum class ValueType { Null, Integer, Double, Text, Blob };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(long long v) : v_(v) {}
    Value(int v) : v_(static_cast<long long>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Blob v) : v_(std::move(v)) {}

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Conversions follow what a caller of a client cursor expects:
    // null reads as "" / 0, numbers print without trailing zeros.
    std::string toString() const;
    long long toInt() const;
    double toDouble() const;
    const Blob& blob() const;
    // The text itself, without a copy ("" when the value is no text).
    const std::string& text() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, long long, double, std::string, Blob> v_;
};

// Plain decimal text, "." separator, up to 15 significant digits.
std::string formatNumber(double d);

} // namespace db
