#include "Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace db {

std::string formatNumber(double d)
{
    if (std::isnan(d) || std::isinf(d))
        return "0";
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf[0] == '-' && buf[1] == '0' && buf[2] == 0 ? "0" : buf;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    if (s.find('e') != std::string::npos || s.find('E') != std::string::npos) {
        // Plain decimal text only: no exponent form.
        std::snprintf(buf, sizeof buf, "%.15f", d);
        s = buf;
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

std::string Value::toString() const
{
    switch (type()) {
    case ValueType::Null: return {};
    case ValueType::Integer: return std::to_string(std::get<long long>(v_));
    case ValueType::Double: return formatNumber(std::get<double>(v_));
    case ValueType::Text: return std::get<std::string>(v_);
    case ValueType::Blob: {
        const Blob& b = blob();
        return std::string(b.begin(), b.end());
    }
    }
    return {};
}

long long Value::toInt() const
{
    switch (type()) {
    case ValueType::Integer: return std::get<long long>(v_);
    case ValueType::Double: return static_cast<long long>(std::get<double>(v_));
    case ValueType::Text: return static_cast<long long>(std::strtod(std::get<std::string>(v_).c_str(), nullptr));
    default: return 0;
    }
}

double Value::toDouble() const
{
    switch (type()) {
    case ValueType::Integer: return static_cast<double>(std::get<long long>(v_));
    case ValueType::Double: return std::get<double>(v_);
    case ValueType::Text: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    default: return 0;
    }
}

const Blob& Value::blob() const
{
    static const Blob empty;
    if (auto* b = std::get_if<std::shared_ptr<const Blob>>(&v_))
        return **b;
    return empty;
}

const std::shared_ptr<const Blob>& Value::sharedBlob() const
{
    static const std::shared_ptr<const Blob> none;
    if (auto* b = std::get_if<std::shared_ptr<const Blob>>(&v_))
        return *b;
    return none;
}

bool Value::operator==(const Value& o) const
{
    if (type() == ValueType::Blob && o.type() == ValueType::Blob) {
        const auto& a = sharedBlob();
        const auto& b = o.sharedBlob();
        return a == b || *a == *b;
    }
    return v_ == o.v_;
}

const std::string& Value::text() const
{
    static const std::string empty;
    if (auto* t = std::get_if<std::string>(&v_))
        return *t;
    return empty;
}

} // namespace db
