#pragma once
// What a report needs of the records its lines refer to (a payment method's
// cash switch and rate, a category's name), read once per report and kept
// by object id, so a walk over a million orders reads the few payment
// methods a few times, not three million.
//
//   struct Method { bool cash; double rate; };
//   ReferencedValues<PaymentMethod, Method> methods;
//   const Method* m = methods.get(order.payment, [](PaymentMethod& p) { return Method{p.cash, p.rate}; });
//   if (m == nullptr) ...   // a null reference, or no such record
//
// A value keeps what the record held when first read; texts are to be
// copied into it (std::string), as the record's own end with the hold.
#include <optional>
#include <unordered_map>

#include "engine/ostix.h"
#include "engine/reference.h"

template <class T, class Value>
class ReferencedValues {
 public:
  template <class Read>
  const Value* get(const dbReference<T>& ref, Read&& read) {
    const oid_t oid = ref.getOid();
    if (oid == 0) return nullptr;
    auto [at, made] = values_.try_emplace(oid);
    if (made) {
      ostixCursor<T> cursor;
      if (T* record = cursor.at(ref)) at->second = read(*record);
    }
    return at->second ? &*at->second : nullptr;
  }

 private:
  std::unordered_map<oid_t, std::optional<Value>> values_;
};
