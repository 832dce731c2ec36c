// The Redis session store against a real Redis: values of every page type
// come back as they went in, the session timeout is the key's expiry, ids
// the store never made are not alive, and a Redis that errs or goes away
// raises kErrSessionStore until it is back.
#include "platform/web/redis_session_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fennick/error.h"
#include "fennick/object.h"
#include "fennick/page.h"
#include "fennick/session_stores.h"
#include "platform/web/test_services.h"

namespace fennick {
namespace {

using testing::PrivateRedis;
using testing::RedisCommand;
using testing::ServiceEnv;

TEST(RedisUrlTest, OnlyWellFormedUrlsAreAccepted) {
  auto a = ParseRedisUrl("redis://127.0.0.1:6379/3");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->host, "127.0.0.1");
  EXPECT_EQ(a->port, 6379);
  EXPECT_EQ(a->database, 3);
  auto b = ParseRedisUrl("REDIS://[::1]:7000");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->host, "::1");
  EXPECT_EQ(b->database, 0);
  EXPECT_EQ(b->password, "");
  // Credentials: the password alone (requirepass) or an ACL user's; escapes
  // decoded, and the last "@" ends them.
  auto c = ParseRedisUrl("redis://:pa%3Ass%2F@w@10.0.0.5:6380/1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->user, "");
  EXPECT_EQ(c->password, "pa:ss/@w");
  EXPECT_EQ(c->host, "10.0.0.5");
  EXPECT_EQ(c->database, 1);
  auto d = ParseRedisUrl("redis://reporter:s3cret@cache:6379");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->user, "reporter");
  EXPECT_EQ(d->password, "s3cret");
  for (const char* bad :
       {"", "redis://", "redis://host", "redis://host:", "redis://host:0", "redis://host:70000",
        "redis://host:6379/", "redis://host:6379/x", "http://host:6379", "redis://ho st:6379",
        "redis://:6379", "redis://host:6379/99999", "redis://user@host:6379",
        "redis://user:@host:6379", "redis://:@host:6379", "redis://:pw%4@host:6379",
        "redis://:pw@host"}) {
    EXPECT_FALSE(ParseRedisUrl(bad)) << bad;
  }
}

TEST(SessionValueTest, EveryStorableTypeRoundTrips) {
  const Variant values[] = {Variant(),
                            Variant::Null(),
                            Variant(true),
                            Variant(false),
                            Variant(int16_t{-32768}),
                            Variant(int32_t{2147483647}),
                            Variant(int64_t{-9007199254740993}),
                            Variant::Byte(255),
                            Variant(0.1),
                            Variant(1.0f / 3),
                            Variant::Currency(-123456789),
                            Variant::Date(45000.75),
                            Variant::Decimal(2.5),
                            Variant::ErrorValue(-2147217900),
                            Variant("quotes \" ' <b>markup</b> \xE2\x82\xAC"),
                            Variant(std::string("a\0b:c", 5)),
                            Variant::Binary(std::string("\x00\xFF\x01", 3)),
                            Variant::Nothing()};
  for (const Variant& v : values) {
    auto text = EncodeSessionValue(v);
    ASSERT_TRUE(text) << v.AsString();
    auto back = DecodeSessionValue(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_EQ(back->type(), v.type()) << *text;
    EXPECT_TRUE(*back == v) << *text;
  }
  // What was not written by a store reads as nothing.
  for (const char* bad :
       {"", ":", "8", "x:1", "2:70000", "3:1.5", "11:2", "99:1", "5:abc", "17:256", "123456:1"}) {
    EXPECT_FALSE(DecodeSessionValue(bad)) << bad;
  }
}

class RedisSessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = ServiceEnv("redis");
    ASSERT_FALSE(env["FENNICK_REDIS_PORT"].empty())
        << "No Redis test server: run the tests with `make test`, which starts it "
           "(scripts/services/redis-start.sh)";
    port_ = std::atoi(env["FENNICK_REDIS_PORT"].c_str());
    const std::string url = "redis://127.0.0.1:" + std::to_string(port_) + "/2";
    store_ = MakeRedisSessionStore(*ParseRedisUrl(url), 20);
    other_ = MakeRedisSessionStore(*ParseRedisUrl(url), 20);
  }
  // A fresh id nobody else uses.
  static std::string NewId() {
    static int n = 0;
    char id[33];
    std::snprintf(id, sizeof id, "%08x%08x%016x", static_cast<unsigned>(getpid()),
                  static_cast<unsigned>(time(nullptr)), ++n);
    return id;
  }
  std::string Ttl(const std::string& id) {
    return RedisCommandDb({"TTL", "fennick:session:" + id});
  }
  std::string RedisCommandDb(std::vector<std::string> args) {
    // The store uses database 2: every command here selects it first,
    // through a MULTI-less pair on one connection.
    timeval timeout{2, 0};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, timeout);
    redisReply* s = static_cast<redisReply*>(redisCommand(c, "SELECT 2"));
    freeReplyObject(s);
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
    std::string out = r->type == REDIS_REPLY_INTEGER ? std::to_string(r->integer)
                      : r->str                       ? std::string(r->str, r->len)
                                                     : "";
    freeReplyObject(r);
    redisFree(c);
    return out;
  }

  int port_ = 0;
  std::shared_ptr<SessionStore> store_, other_;
};

TEST_F(RedisSessionStoreTest, ValuesAreSharedAndTheTimeoutIsTheKeysExpiry) {
  const std::string id = NewId();
  EXPECT_FALSE(store_->Touch(id));
  store_->Create(id);
  EXPECT_TRUE(other_->Touch(id));
  EXPECT_EQ(Ttl(id), "1200");

  store_->Set(id, "PopUpFilters", Variant("MTpmaWx0ZXI="));
  store_->Set(id, "UserId", Variant(int32_t{42}));
  // Another server (another store on the same Redis) reads the same values;
  // names are case-insensitive.
  EXPECT_EQ(other_->Get(id, "popupfilters").AsString(), "MTpmaWx0ZXI=");
  EXPECT_EQ(other_->Get(id, "USERID").type(), VarType::kLong);
  EXPECT_TRUE(other_->Get(id, "never set").IsEmpty());

  other_->SetSessionTimeout(id, 5);
  EXPECT_EQ(store_->SessionTimeoutMinutes(id), 5);
  EXPECT_EQ(Ttl(id), "300");
  store_->Set(id, "x", Variant("y"));  // a write keeps the session's own timeout
  EXPECT_EQ(Ttl(id), "300");
  // A session only read from lives on: each touch extends it again.
  RedisCommandDb({"EXPIRE", "fennick:session:" + id, "10"});
  EXPECT_TRUE(other_->Touch(id));
  EXPECT_EQ(Ttl(id), "300");

  other_->Remove(id, "UserId");
  EXPECT_TRUE(store_->Get(id, "UserId").IsEmpty());
  store_->Abandon(id);
  EXPECT_TRUE(store_->Get(id, "PopUpFilters").IsEmpty());
  EXPECT_TRUE(store_->Touch(id));  // abandoned, not ended
  EXPECT_EQ(store_->SessionTimeoutMinutes(id), 5);

  // Expired (here: dropped by Redis), the session is gone everywhere.
  RedisCommandDb({"DEL", "fennick:session:" + id});
  EXPECT_FALSE(other_->Touch(id));

  // An object cannot travel to another process.
  class Thing : public Object {
   public:
    std::string_view ProgId() const override { return "Test.Thing"; }
    Variant Invoke(std::string_view, InvokeKind, std::span<const Variant>) override {
      return Variant();
    }
    bool HasMember(std::string_view) const override { return false; }
  };
  try {
    store_->Set(id, "obj", Variant(std::shared_ptr<Object>(std::make_shared<Thing>())));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrTypeMismatch);
    EXPECT_EQ(e.description(),
              "Type mismatch: objects cannot be kept in a session shared between servers");
  }
}

TEST_F(RedisSessionStoreTest, KeysThatAreNotOurSessionsAreRefusedOrErrors) {
  // A key of the right name that is not a session hash (a plain string):
  // not alive... and Redis's refusal to use it as a hash is an error.
  const std::string id = NewId();
  RedisCommandDb({"SET", "fennick:session:" + id, "hello"});
  try {
    store_->Touch(id);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrSessionStore);
    EXPECT_NE(e.description().find("WRONGTYPE"), std::string::npos) << e.description();
  }
  // A hash without our timeout field is no session of ours.
  const std::string id2 = NewId();
  RedisCommandDb({"HSET", "fennick:session:" + id2, "v:x", "8:planted"});
  EXPECT_FALSE(store_->Touch(id2));
  // A planted value that is not in our format reads as never set.
  RedisCommandDb({"HSET", "fennick:session:" + id2, "t", "20", "v:y", "garbage"});
  EXPECT_TRUE(store_->Touch(id2));
  EXPECT_TRUE(store_->Get(id2, "y").IsEmpty());
  RedisCommandDb({"DEL", "fennick:session:" + id, "fennick:session:" + id2});
}

TEST(RedisOutageTest, ARedisThatGoesAwayFailsClearlyAndIsUsedAgainWhenBack) {
  PrivateRedis redis;
  ASSERT_TRUE(redis.Start());
  auto store = MakeRedisSessionStore(*ParseRedisUrl(redis.url()), 20);
  store->Create("0123456789abcdef0123456789abcdef");
  store->Set("0123456789abcdef0123456789abcdef", "k", Variant("v"));

  redis.Stop();
  try {
    store->Get("0123456789abcdef0123456789abcdef", "k");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrSessionStore);
    EXPECT_EQ(e.description().rfind("The session store (Redis at 127.0.0.1:" +
                                        std::to_string(redis.port()) + ") cannot be reached: ",
                                    0),
              0u)
        << e.description();
  }
  ASSERT_TRUE(redis.Start());
  EXPECT_FALSE(store->Touch("0123456789abcdef0123456789abcdef"));  // data went with it
  store->Create("0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(store->Touch("0123456789abcdef0123456789abcdef"));

  // Several pooled connections, then a Redis restart nobody noticed: the
  // very first command after it succeeds.
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back([&] {
        for (int n = 0; n < 50; ++n) store->Touch("0123456789abcdef0123456789abcdef");
      });
    }
    for (auto& t : threads) t.join();
  }
  redis.Stop();
  ASSERT_TRUE(redis.Start());
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(store->Touch("0123456789abcdef0123456789abcdef")) << i;
  }

  // Redis refusing writes (out of memory) is an error too, not a lost value.
  store->Create("0123456789abcdef0123456789abcdef");
  RedisCommand(redis.port(), {"CONFIG", "SET", "maxmemory", "1"});
  try {
    store->Set("0123456789abcdef0123456789abcdef", "k", Variant(std::string(1000, 'x')));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrSessionStore);
    EXPECT_NE(e.description().find("OOM"), std::string::npos) << e.description();
  }
}

TEST(RedisAuthTest, PasswordsAndAclUsersLogInOnEveryNewConnectionAndStayUnsaid) {
  PrivateRedis redis("s3cret:pw");
  ASSERT_TRUE(redis.Start());
  const std::string at = "@127.0.0.1:" + std::to_string(redis.port());
  ASSERT_EQ(RedisCommand(redis.port(),
                         {"ACL", "SETUSER", "reporter", "on", ">r3p0rt", "~fennick:session:*",
                          "+@read", "+@write", "+@scripting", "+select"},
                         "s3cret:pw"),
            "OK");
  const std::string id = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string url;
    std::string error;  // what the message says; empty when the store works
  };
  const Case cases[] = {
      {"redis://:s3cret%3Apw" + at + "/1", ""},
      {"redis://reporter:r3p0rt" + at, ""},
      {"redis://127.0.0.1:" + std::to_string(redis.port()), "NOAUTH"},
      {"redis://:wr0ngpass" + at, "refused the password (WRONGPASS"},
      {"redis://reporter:wr0ngpass" + at, "refused the user and password (WRONGPASS"},
  };
  for (const Case& c : cases) {
    auto store = MakeRedisSessionStore(*ParseRedisUrl(c.url), 20);
    try {
      // Every command the store sends (the ACL user has no more rights
      // than the operator's guide gives).
      store->Create(id);
      store->Set(id, "k", Variant("v"));
      EXPECT_EQ(store->Get(id, "k").AsString(), "v") << c.url;
      store->SetSessionTimeout(id, 5);
      EXPECT_EQ(store->SessionTimeoutMinutes(id), 5);
      store->Remove(id, "k");
      store->Abandon(id);
      EXPECT_TRUE(store->Touch(id)) << c.url;
      EXPECT_EQ(c.error, "") << c.url;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrSessionStore);
      EXPECT_NE(c.error, "") << c.url << ": " << e.description();
      EXPECT_NE(e.description().find(c.error), std::string::npos) << e.description();
      EXPECT_EQ(e.description().find("wr0ngpass"), std::string::npos) << e.description();
    }
  }
  // Redis restarted: the pooled connection is gone, the new one logs in.
  auto store = MakeRedisSessionStore(*ParseRedisUrl("redis://:s3cret%3Apw" + at), 20);
  store->Create(id);
  redis.Stop();
  ASSERT_TRUE(redis.Start());
  EXPECT_FALSE(store->Touch(id));
  store->Create(id);
  EXPECT_TRUE(store->Touch(id));
}

}  // namespace
}  // namespace fennick
