#pragma once
// The whole server in one object, its parts made and stopped in the right order: the program,
// the tests and the benchmarks all run it this way.
#include <memory>

#include "server/Database.h"
#include "server/HttpServer.h"
#include "server/Listeners.h"
#include "server/Options.h"
#include "server/Service.h"
#include "server/Store.h"

namespace dbserver {

class LocalServer {
 public:
  // Listening once constructed. Throws StoreError or std::runtime_error.
  explicit LocalServer(const ServerOptions& options);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  uint16_t Port() const { return http->Port(); }
  std::string Address() const { return http->Address(); }
  Service& GetService() { return *service; }
  Database& GetDatabase() { return *database; }
  // Stops taking connections, answers every write taken, ends the streams, closes.
  void Shutdown();

 private:
  std::unique_ptr<Store> store;
  std::unique_ptr<Listeners> listeners;
  std::unique_ptr<Database> database;
  std::unique_ptr<Service> service;
  std::unique_ptr<HttpServer> http;
};

}  // namespace dbserver
