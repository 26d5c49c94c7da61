include(corvane.m4x)dnl
dnl

processor_(cpu,P3,ram,
`<timestamp>')

semaphores_(
  Semaphore_Thread_s0,
  main_s_o_6_empty,
  main_s_o_6_full)

alloc_(int,main_s_o,8)


shared_(shm,s0)
  semaphoresR_(
    _smain_s_o_3_empty,
    _smain_s_o_3_full,
    _smain_s_o_4_empty,
    _smain_s_o_4_full)

  allocR_(int,_smain_s_o,8)
endshared_

thread_(shm,s0,P2,P1,P3)
  loadFrom_(P1)
  Pre1_(main_s_o_6_empty)
  loop_
    SucR1_(_smain_s_o_3_full)
    Suc1_(main_s_o_6_empty)
    read_(_smain_s_o,main_s_o)
    PreR1_(_smain_s_o_3_empty)
    Pre0_(main_s_o_6_full)
  endloop_
  saveUpto_(P1)
endthread_
main_
  spawn_thread_(s0)
  show(main_s_o)
  loop_
    Suc0_(main_s_o_6_full)
    show(main_s_o)
    Pre1_(main_s_o_6_empty)
  endloop_
  show(main_s_o)
  wait_endthread_(Semaphore_Thread_s0)
endmain_
endprocessor_
