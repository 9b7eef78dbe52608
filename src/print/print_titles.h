// Printing the catalog titles.
#pragma once

namespace zk {

void PrintCatalogTitles();

}  // namespace zk
