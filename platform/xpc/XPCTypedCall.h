#pragma once

#include "NSXPCConnection.h"
#include "NSXPCReply.h"
#include "XPCCodec.h"

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Turns a request signature such as void(const std::string&, int64_t, std::function<void(bool)>)
// into its wire form: every argument is a value; a std::function last is the reply callback,
// whose parameters are the reply's values.

template <class T>
struct XPCReplyTraits : std::false_type {};
template <class... Values>
struct XPCReplyTraits<std::function<void(Values...)>> : std::true_type {
  using Decoded = std::tuple<std::decay_t<Values>...>;
};

template <class Tuple, class Indices>
struct XPCDecayedPrefix;
template <class Tuple, size_t... I>
struct XPCDecayedPrefix<Tuple, std::index_sequence<I...>> {
  using type = std::tuple<std::decay_t<std::tuple_element_t<I, Tuple>>...>;
};

// Decodes `values` into `out` when count and every type match.
template <class Tuple>
bool xpcDecodeValues(std::vector<XPCValue>& values, Tuple& out) {
  constexpr size_t count = std::tuple_size_v<Tuple>;
  if (values.size() != count) return false;
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return (XPCCodec<std::tuple_element_t<I, Tuple>>::decode(std::move(values[I]), std::get<I>(out)) && ...);
  }(std::make_index_sequence<count>{});
}

template <class... Arguments>
struct XPCEndsWithReply : std::false_type {};
template <class Last>
struct XPCEndsWithReply<Last> : XPCReplyTraits<std::decay_t<Last>> {};
template <class First, class Second, class... Rest>
struct XPCEndsWithReply<First, Second, Rest...> : XPCEndsWithReply<Second, Rest...> {};

template <class Signature>
struct XPCTypedCall;

template <class... Arguments>
struct XPCTypedCall<void(Arguments...)> {
  using All = std::tuple<Arguments...>;
  static constexpr size_t kCount = sizeof...(Arguments);
  static constexpr bool kHasReply = XPCEndsWithReply<Arguments...>::value;
  static constexpr size_t kValueCount = kHasReply ? kCount - 1 : kCount;
  using Values = typename XPCDecayedPrefix<All, std::make_index_sequence<kValueCount>>::type;

  // Client side: encodes the arguments and sends them; the reply callback, when given, gets
  // the decoded reply (a reply of the wrong shape is dropped like an unanswered one).
  static void send(NSXPCConnection& connection, uint32_t index, Arguments... arguments) {
    auto all = std::forward_as_tuple(std::forward<Arguments>(arguments)...);
    std::vector<XPCValue> values;
    values.reserve(kValueCount);
    [&]<size_t... I>(std::index_sequence<I...>) {
      (values.push_back(XPCCodec<std::tuple_element_t<I, Values>>::encode(
           std::forward<std::tuple_element_t<I, All>>(std::get<I>(all)))),
       ...);
    }(std::make_index_sequence<kValueCount>{});
    XPCReplyHandler handler;
    if constexpr (kHasReply) {
      auto callback = std::move(std::get<kCount - 1>(all));
      if (callback) handler = decodingHandler(std::move(callback));
    }
    connection.sendRequest(index, std::move(values), std::move(handler));
  }

  // Service side: decodes `values` and calls `method` with them and, when the signature has
  // one, a reply callback (empty when the client asked for no reply). False when malformed.
  template <class Method>
  static bool dispatch(std::vector<XPCValue>&& values, NSXPCReply reply, Method&& method) {
    Values decoded;
    if (!xpcDecodeValues(values, decoded)) return false;
    if constexpr (kHasReply) {
      using Callback = std::decay_t<std::tuple_element_t<kCount - 1, All>>;
      Callback callback;
      if (reply) callback = encodingCallback<Callback>(std::move(reply));
      std::apply([&](auto&... value) { method(value..., std::move(callback)); }, decoded);
    } else {
      std::apply([&](auto&... value) { method(value...); }, decoded);
    }
    return true;
  }

 private:
  template <class Callback>
  static XPCReplyHandler decodingHandler(Callback callback) {
    return [callback = std::move(callback)](std::vector<XPCValue>&& values) {
      typename XPCReplyTraits<Callback>::Decoded decoded;
      if (!xpcDecodeValues(values, decoded)) return;
      std::apply([&](auto&... value) { callback(std::move(value)...); }, decoded);
    };
  }

  template <class Callback>
  static Callback encodingCallback(NSXPCReply reply) {
    return [reply = std::move(reply)](auto... value) {
      reply.send(makeXPCValues(XPCCodec<std::decay_t<decltype(value)>>::encode(std::move(value))...));
    };
  }
};
