#pragma once
// Which table of the account summary is shown: the asset overview, the
// income and expense overview or the account detail. The summary's engine
// and its printed reports share it.
enum THyouMode { hmKouzaGaiyo = 0, hmSyusiGaiyo = 1, hmKouzaSyousai = 2 };
