#pragma once

#include <QCoroTask>

class SalesModel;
class SalesScreen;
class SalesScreenServices;
struct StockAlerts;

// The sales page's own dialogs.
namespace SalesDialogs {

// "Buscar Cliente": the stored clients filtered by name or tax id; a pick fills the buyer.
QCoro::Task<void> searchClient(SalesScreen& page, SalesModel& model, SalesScreenServices& services);
// The stock bell: products out of stock and running low.
void notifications(SalesScreen& page, const StockAlerts& alerts);
// The user chip: the session's details on a dark card.
void sessionInfo(SalesScreen& page);
// A line's quantity; a whole number of at least 1 replaces it.
QCoro::Task<void> quantity(SalesScreen& page, SalesModel& model, int line);

}  // namespace SalesDialogs
