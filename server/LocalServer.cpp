#include "server/LocalServer.h"

namespace dbserver {

LocalServer::LocalServer(const ServerOptions& options)
    : store(std::make_unique<Store>(options.dataFile)),
      listeners(std::make_unique<Listeners>(options.keepAlive)),
      database(std::make_unique<Database>(*store, *listeners, options.quotas,
                                          IndexRules::FromFile(RulesFileOf(options)))),
      service(std::make_unique<Service>(*database, options.limits)),
      http(std::make_unique<HttpServer>(*service, options.http)) {}

LocalServer::~LocalServer() { Shutdown(); }

void LocalServer::Shutdown() {
  if (!http) return;
  http->Quiesce();
  service->Stop();
  database->Stop();
  listeners->CloseAll();
  http->Stop();
  http.reset();
}

}  // namespace dbserver
