-- The tables of a web-testing centre's database as the agent uses them, for the tests.
-- @CHARSET@ is the character set of the centre's texts: cp1251 for a centre of text
-- mode 0, utf8mb4 for one of text mode 1. The tests' fixture makes one database of each.
CREATE TABLE serviceconfig (
  ActiveService INT NOT NULL DEFAULT 1,
  ServiceName VARCHAR(255)
) CHARACTER SET @CHARSET@;

CREATE TABLE accessaccounts (
  UserPID VARCHAR(64) NOT NULL PRIMARY KEY,
  UserLogin VARCHAR(64),
  UserPassword VARCHAR(64),
  UserGroupID VARCHAR(64),
  FullUserName VARCHAR(255)
) CHARACTER SET @CHARSET@;

CREATE TABLE testaccounts (
  TestAccountID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  TID VARCHAR(64) NOT NULL,
  TestName VARCHAR(255),
  FileName VARCHAR(255),
  RestrictedByUserGroup INT NOT NULL DEFAULT 0,
  FileAge INT,
  FileSize INT,
  WWWLink VARCHAR(255),
  TestData LONGBLOB
) CHARACTER SET @CHARSET@;

CREATE TABLE testsessions (
  SID VARCHAR(64) NOT NULL,
  TID VARCHAR(64) NOT NULL,
  PID VARCHAR(64) NOT NULL,
  SessionStarted DATETIME,
  Completeness INT NOT NULL DEFAULT 0,
  SessionData LONGBLOB,
  PRIMARY KEY (SID, TID, PID)
) CHARACTER SET @CHARSET@;

CREATE TABLE GroupRestrictions (
  TID VARCHAR(64) NOT NULL,
  GroupID VARCHAR(64) NOT NULL,
  PRIMARY KEY (TID, GroupID)
) CHARACTER SET @CHARSET@;
